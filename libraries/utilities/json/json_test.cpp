/*
 * Checks the encoder and the decoder by comparing text, mostly through tables of input and
 * expected output. Two helpers turn a result or its error into one string, so successes and
 * failures can be compared the same way. Decoded values are shown by encoding them again, so the
 * decoding tests also depend on the encoder and their expected strings use its spelling. What the
 * text cannot show, such as the kind of a decoded value, is checked on the value itself. The tests
 * share no state and can run in any order.
 */
#include "libraries/utilities/json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace zarn::json {
namespace {

// No JSON text begins with the letter e, so a failure cannot be mistaken for encoded output.
std::string describe(const Result<std::string>& result) {
  return result ? *result : "error: " + result.error().message;
}

// A decoded value shown in the JSON text form (a decoded value always
// encodes), or "error: " and the message.
std::string decoded(std::string_view text) {
  const auto value = Decode(text);
  if (!value) return "error: " + value.error().message;
  return describe(Encode(*value));
}

// Gives nested braces a definite target type, so that {"k", value} becomes a map entry.
DataValue::Map members(std::initializer_list<DataValue::Map::value_type> entries) {
  return DataValue::Map(entries);
}

// The float cases sit on both sides of the switch to exponents: 1e20 is written out in full and
// 1e21 is not, 0.000001 stays decimal and 1e-7 does not. The smallest 64-bit integer gives the
// longest integer text.
TEST(Encode, ScalarsAndNumberForms) {
  const std::pair<DataValue, std::string> cases[] = {
      {DataValue::Null(), "null"},
      {DataValue::Boolean(true), "true"},
      {DataValue::Boolean(false), "false"},
      {DataValue::Integer(0), "0"},
      {DataValue::Integer(-42), "-42"},
      {DataValue::Integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {DataValue::Float(1.0), "1"},
      {DataValue::Float(0.1), "0.1"},
      {DataValue::Float(-0.0), "-0"},
      {DataValue::Float(1e20), "100000000000000000000"},
      {DataValue::Float(1e21), "1e+21"},
      {DataValue::Float(0.000001), "0.000001"},
      {DataValue::Float(1e-7), "1e-7"},
      {DataValue::Float(std::nan("")), "error: json: unsupported value NaN"},
      {DataValue::Float(std::numeric_limits<double>::infinity()), "error: json: unsupported value +Inf"},
      {DataValue::Float(-std::numeric_limits<double>::infinity()), "error: json: unsupported value -Inf"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(describe(Encode(value)), expected) << expected;
  }
}

TEST(Encode, StringEscapes) {
  // The control character case passes its length, 5, because the string would otherwise end before
  // its NUL. The literal holding \xFF is split in two since a following b would be read as another
  // hex digit.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"\"\\/", R"("\"\\/")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\b\f\x01\x1f\0", 5), R"("\u0008\u000c\u0001\u001f\u0000")"},
      {"\x7f", "\"\x7f\""},
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},  // kept as UTF-8
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},                          // a genuine U+FFFD stays
      {"a\xFF"
       "b\xC3",
       R"("a\ufffdb\ufffd")"},                      // each bad byte replaced
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},  // encoded surrogate
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(describe(Encode(DataValue::Text(text))), expected) << expected;
  }
}

// The entries are listed out of order. By first byte the expected order is the empty key, B
// (0x42), a (0x61), b (0x62), then the key starting with 0xC3.
TEST(Encode, ContainersWithMembersInByteOrder) {
  const DataValue nested = DataValue::TextMap(members({
      {"\xC3\xA9", DataValue::Integer(3)},  // above every ASCII key
      {"b", DataValue::FromList({DataValue::Integer(1), DataValue::TextMap({}), DataValue::FromList({})})},
      {"B", DataValue::FromTextList({"x", "<y>"})},
      {"a", DataValue::FromTextTextMap({{"z", "1"}, {"k", "2"}})},
      {"", DataValue::Null()},
  }));
  EXPECT_EQ(describe(Encode(nested)),
            R"({"":null,"B":["x","\u003cy\u003e"],"a":{"k":"2","z":"1"},"b":[1,{},[]],)"
            "\"\xC3\xA9\":3}");
  // The empty list goes through a stack frame, while the other two are written in place, so each
  // path needs its own empty case.
  EXPECT_EQ(describe(Encode(DataValue::FromList({}))), "[]");
  EXPECT_EQ(describe(Encode(DataValue::FromTextList({}))), "[]");
  EXPECT_EQ(describe(Encode(DataValue::FromTextTextMap({}))), "{}");
}

TEST(Encode, MapsWithAnyKeysAndDatasetsFailAtAnyDepth) {
  const DataValue anyMap = DataValue::AnyMap(members({{"k", DataValue::Integer(1)}}));
  const DataValue dataset = DataValue::DatasetHandle(std::make_shared<DataValue::Map>());
  // The refused map sits two levels down and after a valid element, so some text has already been
  // written when encoding fails. The message names the inner type, not that of the outer map.
  const DataValue deep =
      DataValue::TextMap(members({{"a", DataValue::FromList({DataValue::Integer(1), anyMap})}}));
  EXPECT_EQ(describe(Encode(anyMap)), "error: json: unsupported type map[interface {}]interface {}");
  EXPECT_EQ(describe(Encode(deep)), "error: json: unsupported type map[interface {}]interface {}");
  EXPECT_EQ(describe(Encode(dataset)), "error: json: unsupported type *map[string]interface {}");
  const DataValue nanInside = DataValue::FromList({DataValue::FromList({DataValue::Float(std::nan(""))})});
  EXPECT_EQ(describe(Encode(nanInside)), "error: json: unsupported value NaN");
}

TEST(Encode, OutputDecodesToTheSameValue) {
  std::string allBytes;
  // Stops at 0x7F, because a lone byte from 0x80 up is invalid UTF-8 and would come back as
  // U+FFFD.
  for (int i = 1; i < 0x80; ++i) allBytes += static_cast<char>(i);
  // Holds only kinds that Decode can produce: an Integer would come back as Float and a TextList
  // as List. Among the numbers are the largest finite double and the smallest positive one, whose
  // written digits must parse back to exactly the same value.
  const DataValue value = DataValue::TextMap(members({
      {allBytes, DataValue::Text(allBytes + "\xE2\x80\xA8\xE2\x80\xA9\xC3\xA9\xF0\x9F\x98\x80")},
      {"numbers", DataValue::FromList({DataValue::Float(0.1), DataValue::Float(-1e-300),
                                       DataValue::Float(1.7976931348623157e308), DataValue::Float(5e-324),
                                       DataValue::Float(123456789.125)})},
      {"nested", DataValue::FromList({DataValue::TextMap(members({{"k", DataValue::Null()}})),
                                      DataValue::FromList({DataValue::Boolean(false)})})},
  }));
  const auto text = Encode(value);
  // Ends the test before a failed result is dereferenced.
  ASSERT_TRUE(text) << text.error().message;
  const auto back = Decode(*text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_TRUE(*back == value) << *text;
}

TEST(Decode, ValuesAndKinds) {
  const std::pair<std::string, std::string> cases[] = {
      {" {\"b\": 1, \"a\": [true, false, null, \"x\"]} ", R"({"a":[true,false,null,"x"],"b":1})"},
      {R"({"a":1,"a":2})", R"({"a":2})"},  // a repeated key keeps its last value
      {"[]", "[]"},
      {"{}", "{}"},
      {"1e2", "100"},
      {"-0.5", "-0.5"},
      {"12345678901234567890", "12345678901234567000"},
      {"-9223372036854775809", "-9223372036854776000"},
      {"1E-7", "1e-7"},
      {R"("\u00e9\n\ud83d\ude00\/")", "\"\xC3\xA9\\n\xF0\x9F\x98\x80/\""},
      {R"("\u003c")", R"("\u003c")"},
      {"\"\xC3\xA9\"", "\"\xC3\xA9\""},
      {"\t\r\n true \n", "true"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(decoded(text), expected) << text;
  }
  // The text form cannot tell Float 7 from Integer 7, or an empty List from an empty TextList, so
  // the kinds are compared directly.
  EXPECT_EQ(Decode("7")->kind(), DataValue::Kind::Float);
  EXPECT_EQ(Decode("{}")->kind(), DataValue::Kind::TextMap);
  EXPECT_EQ(Decode("[]")->kind(), DataValue::Kind::List);
  EXPECT_EQ(Decode("null")->kind(), DataValue::Kind::Null);
  EXPECT_EQ(Decode(R"("")")->kind(), DataValue::Kind::Text);
}

// Offsets count from zero and name the last byte read: in "1 x" that is the third byte, offset 2.
// A cut-off literal is an early end in "tru" but trailing text in "1 tru", because there a value
// is already complete. In "01" the 0 is a whole number and the 1 follows it. The reasons after the
// offset are mostly nlohmann-json's own wording, so a change of that library can alter them.
TEST(Decode, SyntaxErrors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "unexpected end of JSON input"},
      {"   ", "unexpected end of JSON input"},
      {"{", "unexpected end of JSON input"},
      {"[1,", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      {"tru", "unexpected end of JSON input"},
      {"1 x", "invalid JSON at offset 2: text after the value"},
      {"{} []", "invalid JSON at offset 3: text after the value"},
      {"01", "invalid JSON at offset 1: text after the value"},
      {"1 tru", "invalid JSON at offset 4: text after the value"},
      {"[1,]", "invalid JSON at offset 3: unexpected ']'; expected '[', '{', or a literal"},
      {"}", "invalid JSON at offset 0: unexpected '}'; expected '[', '{', or a literal"},
      {R"({"a" 1})", "invalid JSON at offset 5: unexpected number literal; expected ':'"},
      {"\"a\nb\"",
       "invalid JSON at offset 2: invalid string: control character U+000A (LF) must be escaped to \\u000A "
       "or "
       "\\n; last read: '\"a<U+000A>'"},
      {"\"a\xFF\"", "invalid JSON at offset 2: invalid string: ill-formed UTF-8 byte; last read: '\"a\xFF'"},
      {"1e400", "invalid JSON at offset 4: number overflow parsing '1e400'"},
      {"NaN", "invalid JSON at offset 0: invalid literal; last read: 'N'"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(decoded(text), "error: " + expected) << text;
  }
}

TEST(Decode, NestingDepthIsBounded) {
  // Arrays and objects alternate, starting with an array, and the closers run through the levels
  // backwards: depth 3 gives [{"k":[0]}].
  const auto nested = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += i % 2 == 0 ? "[" : "{\"k\":";
    text += '0';
    for (std::size_t i = depth; i > 0; --i) text += (i - 1) % 2 == 0 ? "]" : "}";
    return text;
  };
  const std::string deepest = nested(1000);
  // The innermost 0 opens no level, so 1000 containers just fit and the 1001st is refused. Only
  // the first 200 characters are printed on failure, as the whole text runs to thousands.
  EXPECT_TRUE(decoded(deepest) == deepest) << decoded(deepest).substr(0, 200);  // encodes back too
  EXPECT_EQ(decoded(nested(1001)), "error: json nested too deeply");
  // A huge depth fails at the bound without reading on.
  EXPECT_EQ(decoded(std::string(1'000'000, '[')), "error: json nested too deeply");
}

// Covers the three outcomes: an object gives its members, null gives an empty map, and other
// values or bad syntax fail.
TEST(DecodeObject, OnlyObjectsDecode) {
  const auto object = DecodeObject(R"({"title":"T","list":[1,{"x":null}]})");
  ASSERT_TRUE(object) << object.error().message;
  EXPECT_EQ(describe(Encode(DataValue::TextMap(*object))), R"({"list":[1,{"x":null}],"title":"T"})");
  // null decodes into a map as nothing, as it does into any mapping.
  for (const std::string_view empty : {"null", " null\n", "{}"}) {
    // Within the loop this name hides the helper function decoded.
    const auto decoded = DecodeObject(empty);
    ASSERT_TRUE(decoded) << empty;
    EXPECT_TRUE(decoded->empty()) << empty;
  }

  // The first four are valid JSON of the wrong kind. The rest are syntax errors, whose messages
  // come through from Decode unchanged.
  const std::pair<std::string, std::string> failures[] = {
      {"[1]", "cannot decode array into an object"},
      {R"("s")", "cannot decode string into an object"},
      {"2", "cannot decode number into an object"},
      {"true", "cannot decode boolean into an object"},
      {"", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"{} x", "invalid JSON at offset 3: text after the value"},
  };
  for (const auto& [text, expected] : failures) {
    const auto result = DecodeObject(text);
    // The error may be read only from a failed result, so an unexpected success has to end the
    // test here.
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().message, expected) << text;
  }
}

}  // namespace
}  // namespace zarn::json

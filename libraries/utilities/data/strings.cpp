// The commands on a text value.
#include <utility>

#include "libraries/markup/html/lexer/lexer.h"
#include "libraries/utilities/data/handlers.h"
#include "libraries/utilities/data/parser.h"
#include "libraries/utilities/data/text-edit.h"
#include "libraries/utilities/json/json.h"
#include "libraries/utilities/text/text.h"

namespace zarn::data {
namespace {

// How many bytes of result a command may make of one byte of text, for
// the commands whose result grows with the text (invalid UTF-8 bytes turn
// into three-byte replacement characters, escapes into several bytes).
struct Growth {
  TokenKey key;
  std::size_t factor;
  std::string_view name;
};

// A command with no row here passes checkGrowth at any size; split, replace, strpad and strrepeat
// instead measure their exact result in the text-edit functions. The factor for htmlspecialchars
// is the length of the longest replacement escapeSpecialChars writes, so a longer one there needs
// a larger factor here.
constexpr Growth kGrowth[] = {
    {PipeCmdToUpper, 3, "toupper"},
    {PipeCmdToLower, 3, "tolower"},
    {PipeCmdUCWords, 2, "ucwords"},
    {PipeCmdRawUrlEncode, 3, "rawurlencode"},
    {PipeCmdUrlEncode, 3, "urlencode"},
    {PipeCmdToJSON, 6, "tojson"},
    {PipeCmdBase64Encode, 2, "base64encode"},
    {PipeCmdHTMLSpecialChars, 5, "htmlspecialchars"},
    {PipeCmdHTMLEntityEncode, 2, "htmlentities"},
    {PipeCmdHTMLEntityDecode, 2, "html_entity_decode"},
    {PipeCmdReverse, 3, "reverse"},
    {PipeCmdWordwrap, 3, "wordwrap"},
};

// Runs before any output is built, so an oversized request costs no allocation. Dividing the limit
// instead of multiplying the size keeps the comparison from overflowing: with factor 3, text
// longer than a third of kMaxResultSize (rounded down) is refused, even if its actual result would
// have been shorter.
Status checkGrowth(TokenKey key, std::size_t size) {
  for (const Growth& growth : kGrowth) {
    if (growth.key == key && size > kMaxResultSize / growth.factor) {
      return std::unexpected(resultTooLarge(growth.name));
    }
  }
  return Ok();
}

// The two overloads let handleStrings wrap plain strings and results that may have failed in the
// same way; the second hands a failure on unchanged.
Result<DataValue> asText(std::string value) { return DataValue::Text(std::move(value)); }

Result<DataValue> asText(Result<std::string> value) {
  if (!value) return std::unexpected(std::move(value.error()));
  return DataValue::Text(std::move(*value));
}

Result<DataValue> missing(std::string_view command) {
  return Fail("missing argument for " + std::string(command) + " command");
}

// Empty text gives the first argument, or true without one. Other text gives the second argument
// when there are exactly two, otherwise false: with the arguments a and b, "" becomes a and "x"
// becomes b, while with a alone "x" becomes false.
Result<DataValue> empty(TokenList tokens, const std::string& value) {
  if (value.empty()) {
    return argCount(tokens) >= 1 ? DataValue::Text(argText(tokens, 0)) : DataValue::Boolean(true);
  }
  return argCount(tokens) == 2 ? DataValue::Text(argText(tokens, 1)) : DataValue::Boolean(false);
}

// The target length is in bytes, but the difference to it is a number of copies of the padding,
// not of bytes. Padding "ab" to 5 with "-" gives "ab---", while "xy" as padding is also written
// three times and gives 8 bytes.
Result<DataValue> pad(TokenList tokens, const std::string& value) {
  if (argCount(tokens) < 1) return missing("pad");
  const std::int64_t target = argInt(tokens, 0);
  if (target < 0) return Fail("pad length must be greater than 0");
  const auto size = static_cast<std::int64_t>(value.size());
  // Text that is already long enough is returned whole, never cut. This also keeps the difference
  // below positive, which the unsigned cast relies on.
  if (target <= size) return DataValue::Text(value);
  const std::string padding = argCount(tokens) >= 2 ? argText(tokens, 1) : " ";
  const std::string side = argCount(tokens) >= 3 ? argText(tokens, 2) : "right";
  return asText(padText(value, static_cast<std::uint64_t>(target - size), padding, side));
}

// The width argument is required; the break text falls back to a newline.
Result<DataValue> wrap(TokenList tokens, const std::string& value) {
  if (argCount(tokens) < 1) return Fail("missing arguments for wordwrap command");
  const std::string breakText = argCount(tokens) >= 2 ? argText(tokens, 1) : "\n";
  return asText(wordWrap(value, static_cast<std::uint64_t>(argInt(tokens, 0)), breakText));
}

// T is deduced from both parameters, so the value type of the parser must match the parameter type
// of the DataValue factory exactly; a mismatch does not compile. A parse error is passed on and
// the factory is not called.
template <class T>
Result<DataValue> converted(Result<T> value, DataValue (*make)(T)) {
  if (!value) return std::unexpected(std::move(value.error()));
  return make(*value);
}

}  // namespace

// Expects a value that holds text and a token list whose first token is the command; both are read
// without a check. Arguments are counted from 0 after that token, and each case that needs one
// checks argCount before reading it.
Result<DataValue> handleStrings(TokenList tokens, const DataValue& value) {
  const std::string& s = value.AsText();
  const TokenKey key = tokens[0]->Key();
  // Has to stay ahead of the switch, since the cases for the commands in kGrowth do no size check
  // of their own here.
  if (Status fits = checkGrowth(key, s.size()); !fits) return std::unexpected(std::move(fits.error()));
  switch (key) {
    case PipeCmdToUpper:
      return asText(text::ToUpper(s));
    case PipeCmdToLower:
      return asText(text::ToLower(s));
    case PipeCmdUCFirst:
      return asText(upperFirst(s));
    case PipeCmdUCWords:
      return asText(upperWords(s));
    case PipeCmdEmpty:
      return empty(tokens, s);
    case PipeCmdEquals:
      if (argCount(tokens) < 1) return missing("equals");
      return equalsResult(tokens, s == argText(tokens, 0));
    case PipeCmdLength:
      // Counts bytes, not characters: "Länge" gives 6, because ä takes two bytes in UTF-8.
      return DataValue::Integer(static_cast<std::int64_t>(s.size()));
    case PipeCmdToString:
    case PipeCmdNop:
      return value;
    case PipeCmdToInteger:
      return converted(parseInteger(s), DataValue::Integer);
    // Both commands produce a float, even for text that reads as a whole number.
    case PipeCmdToFloat:
    case PipeCmdToNumber:
      return converted(parseFloat(s), DataValue::Float);
    case PipeCmdToBoolean:
      return converted(parseBoolean(s), DataValue::Boolean);
    case PipeCmdToJSON:
      // Encodes the value itself rather than its text, so the encoder sees the kind as well.
      return asText(json::Encode(value));
    case PipeCmdFromJSON:
      return json::Decode(s);
    case PipeCmdUrlEncode:
      return asText(text::UrlEncode(s));
    case PipeCmdRawUrlEncode:
      return asText(text::RawUrlEncode(s));
    case PipeCmdUrlDecode:
      return asText(text::UrlDecode(s));
    case PipeCmdBase64Encode:
      return asText(text::Base64Encode(s));
    case PipeCmdBase64Decode:
      return asText(text::Base64Decode(s));
    case PipeCmdHTMLSpecialChars:
      return asText(escapeSpecialChars(s));
    case PipeCmdHTMLEntityEncode:
    case PipeCmdHTMLEntityDecode:
      return asText(html::DecodeCharacterReferences(s));
    case PipeCmdPlaintext:
      return asText(stripTags(s));
    case PipeCmdMD5:
      return asText(text::Md5Hex(s));
    case PipeCmdSHA1:
      return asText(text::Sha1Hex(s));
    case PipeCmdSHA256:
      return asText(text::Sha256Hex(s));
    case PipeCmdTrim:
      return asText(std::string(text::TrimWhiteSpace(s)));
    case PipeCmdPrefix:
      if (argCount(tokens) < 1) return missing("prefix");
      return asText(argText(tokens, 0) + s);
    case PipeCmdSuffix:
      if (argCount(tokens) < 1) return missing("suffix");
      return asText(s + argText(tokens, 0));
    case PipeCmdReplace:
      if (argCount(tokens) < 2) return missing("replace");
      return asText(replaceAll(s, argText(tokens, 0), argText(tokens, 1)));
    case PipeCmdSplit: {
      if (argCount(tokens) < 1) return missing("split");
      auto pieces = splitText(s, argText(tokens, 0));
      if (!pieces) return std::unexpected(std::move(pieces.error()));
      return DataValue::FromTextList(std::move(*pieces));
    }
    case PipeCmdStringPad:
      return pad(tokens, s);
    case PipeCmdStringRepeat:
      if (argCount(tokens) < 1) return missing("repeat");
      return asText(repeatText(s, argInt(tokens, 0)));
    case PipeCmdReverse:
      return asText(reverseText(s));
    case PipeCmdSubstring:
      if (argCount(tokens) < 1) return missing("substring");
      // A single argument reads to the end of the text; a second one selects the overload with a
      // length, and further arguments are ignored.
      if (argCount(tokens) == 1) return asText(substring(s, argInt(tokens, 0)));
      return asText(substring(s, argInt(tokens, 0), argInt(tokens, 1)));
    case PipeCmdWordwrap:
      return wrap(tokens, s);
    // Commands that have no case for text, such as index, join or add, end here. The message
    // repeats the whole text, so it grows with the value.
    default:
      return Fail(std::string(commandText(tokens)) + " is not a valid command for value of type string (" +
                  s + ")");
  }
}

}  // namespace zarn::data

/*
 * Checks expression evaluation from the outside, by turning a result into one line of text and
 * comparing it with the expected line. The table tests pass rows of expression and expectation to
 * runCases, which evaluates them in order on one Transformer over a freshly built dataset. Tests
 * that depend on collected errors, on changes to the dataset or on the lifetime of a result hold
 * their own Transformer, and one test works on the tokenizer and vocabulary directly. Where a
 * failure stems from the json or text helpers, the expected line is taken from the helper itself,
 * so their wording is not repeated here.
 */
#include "libraries/utilities/data/transformer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "libraries/utilities/data/parser.h"
#include "libraries/utilities/data/util.h"
#include "libraries/utilities/json/json.h"
#include "libraries/utilities/text/text.h"

namespace zarn::data {
namespace {

using Map = DataValue::Map;

// Copies the entries into a Map first, so calls can be nested: the inner maps are finished values
// before the outer one takes them.
DataValue anyMap(std::initializer_list<Map::value_type> entries) {
  return DataValue::AnyMap(Map(entries));
}

DataValue text(const char* value) { return DataValue::Text(value); }

// A page dataset as page generation builds it, with a few entries of the
// other kinds that repetition's loop entries bring in.
DataValue::Dataset pageDataset() {
  // Each call builds a new map, so a test may add or erase entries without affecting another test.
  auto dataset = std::make_shared<Map>();
  // An alias for filling the map; the pointer returned at the end shares the same map.
  Map& d = *dataset;
  d["lang"] = text("de");
  d["title"] = text("Willkommen");
  // One level below the dataset, where a missing index is collected and read as null, while the
  // same index on the dataset itself fails.
  d["meta"] = anyMap({{"description", text("Eine Seite")}});
  // Two levels deep, for paths such as images.img1.source. The inner map is entered as source,
  // alt, title, id, but its JSON form is expected in key order: alt, id, source, title.
  d["images"] = anyMap(
      {{"img1",
        anyMap(
            {{"source", text("a.png")}, {"alt", text("Alt")}, {"title", text("T")}, {"id", text("img1")}})}});
  d["anchors"] = anyMap(
      {{"a1",
        anyMap({{"href", text("/x")}, {"hreflang", text("en")}, {"title", text("X")}, {"id", text("a1")}})}});
  d["text"] = anyMap({{"willkommen", anyMap({{"text", text("Willkommen")}})}});
  // A TextMap holding a map of texts, the kinds that dispatch treats differently from AnyMap. The
  // content is JSON kept as plain text: index returns it unchanged, and tojson on the outer map
  // must escape its quotes.
  d["translations"] =
      DataValue::TextMap(Map({{"t1", DataValue::FromTextTextMap({{"content", R"({"de":"Hallo"})"}})}}));
  // Found by path:a:b, whose two argument tokens are joined without a separator to the key "ab".
  d["ab"] = text("joined");
  // The key is also a word that works as a command, as in dataset:lang. The row index:dataset
  // shows that in argument position its text is still looked up as a key.
  d["dataset"] = text("D");
  // An empty text is not null: isnil gives false here and true for the next entry.
  d["empty"] = text("");
  // Present but null, so a path to it succeeds with null, whereas a key that does not exist gives
  // an "invalid path" error.
  d["nothing"] = DataValue::Null();
  d["number"] = DataValue::Integer(7);
  // One element for each outcome of index: position 0 is a map that path can enter, 1 is null and
  // reads as absent, 2 is a text. Position 3 is the first one beyond the end.
  d["list"] = DataValue::FromList({anyMap({{"b", DataValue::Integer(1)}}), DataValue::Null(), text("x")});
  return dataset;
}

// A result as "kind text-form" or "error message".
std::string describe(const Result<DataValue>& result) {
  // The error has to be ruled out first, because the lines below dereference the result, which is
  // undefined when it holds no value.
  if (!result) return "error " + result.error().message;
  // The handle is named without its contents, so rows that end on the whole dataset need not
  // change when an entry is added.
  if (result->kind() == DataValue::Kind::Dataset) return "dataset";
  // The kind goes in front because different kinds can have the same text: static:7 gives "integer
  // 7" and static:7|tostring gives "string 7". An empty text leaves the trailing space of "string
  // ".
  return std::string(kindName(*result)) + " " + ToText(*result);
}

// Puts a helper's failure into the form that describe uses, so both can be compared directly.
// Should the helper succeed, "no error" does not match the "error ..." line of a failed
// evaluation, and the row fails.
std::string errorOf(const Result<std::string>& result) {
  return result ? "no error" : "error " + result.error().message;
}

// The same for helpers that return a value; the overload is chosen by the helper's result type.
std::string errorOf(const Result<DataValue>& result) {
  return result ? "no error" : "error " + result.error().message;
}

// Strings with a length, not C strings, since an expression may contain NUL. One row passes 18
// bytes: "path:lang", the NUL and "|toupper". The scan stops at the NUL, so the text stays "de" in
// lower case.
struct Case {
  std::string expression;
  std::string expected;
};

// The rows share one Transformer and with it the token pool, the segment buffers and the scratch
// string. A row therefore also checks that the evaluations before it, failed ones included, left
// nothing behind that changes its result.
void runCases(const std::vector<Case>& cases) {
  Transformer transformer(pageDataset());
  for (const Case& c : cases) {
    // EXPECT, not ASSERT, so that one mismatch does not hide the rows after it; the expression is
    // printed because the rows have no names.
    EXPECT_EQ(describe(transformer.Transform(c.expression)), c.expected) << "expression: " << c.expression;
  }
}

// Each segment works on the value of the one before it. In path:text|path:willkommen|path:text the
// dataset gives the map under "text", that map gives its entry "willkommen", and that entry gives
// the text "Willkommen". An expression without segments never enters the loop and returns the
// dataset handle.
TEST(TransformerTest, Pipeline) {
  // The static rows fix when a constant keeps its number type: a lone unquoted 42 or 4.5 does, and
  // 007 becomes 7, but -3 and the quoted "5" are texts. Several arguments are joined, so Hello
  // World without quotes loses its space. For index on a text, the default branch hands the key to
  // the path lookup, hence "invalid path x" there.
  runCases({
      // Empty segments are skipped; the dataset handle itself remains.
      {"", "dataset"},
      {"| : |:", "dataset"},
      // path: ":" only separates, whitespace only splits tokens.
      {"path:lang", "string de"},
      {"path: lang", "string de"},
      {" path :lang ", "string de"},
      {"path:a:b", "string joined"},
      {"path:text . willkommen . text", "string Willkommen"},
      {"path:text.willkommen.text", "string Willkommen"},
      {"path:images.img1.source", "string a.png"},
      {R"(path:"text.willkommen"|path:text)", "string Willkommen"},
      {"path:text|path:willkommen|path:text", "string Willkommen"},
      {"path:nope", "error invalid path nope"},
      {"path:title|path:x", "error invalid path x"},
      {"path", "error invalid path command"},
      {std::string("path:lang\0|toupper", 18), "string de"},
      // index on the dataset handle fails; on a map it collects and goes on.
      {"index", "error invalid index command"},
      {"index:a:b", "error invalid index command"},
      {"index:lengthy", "error invalid index command"},
      {"index:dataset", "string D"},
      {"dataset:lang", "string de"},
      {"index:x", "error index x not found"},
      {"path:meta|index:description", "string Eine Seite"},
      {"path:meta|index:x", "nil <nil>"},
      {"path:meta|index:x|isnull", "boolean true"},
      {"path:translations|index:t1|index:content", "string {\"de\":\"Hallo\"}"},
      {"path:translations|index:t9", "nil <nil>"},
      {"path:lang|index:x", "error invalid path x"},
      // Lists and text lists take numeric indexes.
      {"path:list|index:0|path:b", "integer 1"},
      {"path:list|index:1", "nil <nil>"},
      {"path:list|index:\"+2\"", "string x"},
      {"path:list|index:3", "nil <nil>"},
      {"path:list|index:x", "error invalid integer x"},
      {"static:a,b,c|split:,|index:1", "string b"},
      {"static:a,b,c|split:,|index:7", "nil <nil>"},
      // static.
      {"static", "string "},
      {"static:42", "integer 42"},
      {"static:4.5", "float 4.5"},
      {"static:-3", "string -3"},
      {"static:true", "string true"},
      {"static:007", "integer 7"},
      {R"(static:"Hello World")", "string Hello World"},
      {"static:Hello World", "string HelloWorld"},
      {R"(static:"a\"b\\c")", "string a\"b\\c"},
      {R"(static:"5")", "string 5"},
      // isnull.
      {"isnull", "boolean false"},
      {"path:nothing|isnull", "boolean true"},
      {"path:empty|isnil", "boolean false"},
      // Dispatch by kind.
      {"static:a,b|split:,|toupper", "error the type text list is not supported"},
      {"path:translations.t1|toupper", "error the type map of texts is not supported"},
      {"path:list|toupper", "error toupper is not a valid command for value of type list"},
      {"path:lang|frobnicate", "error frobnicate is not a valid command for value of type string (de)"},
      {"path:number|add:1", "integer 8"},
      {"tojson", errorOf(json::Encode(anyMap({})))},
  });
}

// Lengths count bytes, so "é" has length 2, while reverse and a split by the empty text keep "ñ"
// whole. A replacement scans from the left without overlap: "aaa" with aa replaced by b is "ba".
// An empty search text matches around each character, giving "-a-ñ-".
TEST(TransformerTest, StringCommands) {
  // Padding adds the whole pad text once per missing byte: x to width 5 with "ab" lacks 4, so four
  // copies make "ababababx", which is longer than 5. With both, width 4 lacks 3: one copy goes
  // left and two go right, "abxabab". The side is case-sensitive, and LEFT pads on the right.
  // Wrapping breaks only at blanks, so a word longer than the width stays whole.
  runCases({
      // Case.
      {R"(static:"élan"|ucfirst)", "string Élan"},
      {R"(static:"élan été"|ucwords)", "string Élan Été"},
      {"static:a,b|ucwords", "string A,b"},
      {"static:\"ab\tcd\"|ucwords", "string Ab\tcd"},
      {"static:\"\xff"
       "a\"|ucfirst",
       "string \xff"
       "a"},
      {R"(static:""|ucfirst)", "string "},
      {R"(static:"abç"|upper)", "string ABÇ"},
      {R"(static:"ÀB"|strtolower)", "string àb"},
      // Tests.
      {R"(static:""|empty)", "boolean true"},
      {R"(static:""|empty:yes:no)", "string yes"},
      {"static:x|empty:yes:no", "string no"},
      {R"(static:""|empty:yes)", "string yes"},
      {"static:x|empty:yes", "boolean false"},
      {"static:abc|equals:abc", "boolean true"},
      {"static:abd|eq:abc", "boolean false"},
      {"static:abc|equal:abc:Y:N", "string Y"},
      {"static:abd|?:abc:Y:N", "string N"},
      {"path:lang|equals", "error missing argument for equals command"},
      {R"(static:"é"|length)", "integer 2"},
      // Conversions.
      {"static:abc|tostring", "string abc"},
      {"static:abc|nop", "string abc"},
      {R"(static:"-42"|tointeger)", "integer -42"},
      {R"(static:"+7"|int)", "integer 7"},
      {R"(static:"-9223372036854775808"|toint)", "integer -9223372036854775808"},
      {R"(static:" 5"|int)", "error invalid integer  5"},
      {R"(static:""|int)", "error invalid integer "},
      {R"(static:"9223372036854775808"|int)", "error integer out of range 9223372036854775808"},
      {R"(static:"2.5e3"|tofloat)", "float 2500"},
      {R"(static:"-.5"|number)", "float -0.5"},
      {"static:inf|float", "error invalid float inf"},
      {R"(static:"1e999"|tonumber)", "error float out of range 1e999"},
      {"static:T|toboolean", "boolean true"},
      {"static:False|bool", "boolean false"},
      {"static:yes|tobool", "error invalid boolean yes"},
      {R"(static:"a<b"|tojson)", R"(string "a\u003cb")"},
      {R"(static:"{\"b\":[1,true,null],\"a\":\"x\"}"|fromjson)",
       "map with text keys map[a:x b:[1 true <nil>]]"},
      {R"(static:"[1] x"|decodejson)", errorOf(json::Decode("[1] x"))},
      // Encodings.
      {R"(static:"a b+c"|rawurlencode)", "string a%20b%2Bc"},
      {R"(static:"a b+c"|urlencode)", "string a+b%2Bc"},
      {R"(static:"a+b%2Bc"|url_decode)", "string a b+c"},
      {"static:%zz|urldecoded", errorOf(text::UrlDecode("%zz"))},
      {"static:abc|urldecode", "error urldecode is not a valid command for value of type string (abc)"},
      {"static:hello|base64", "string aGVsbG8="},
      {R"(static:"aGVsbG8="|base64_decode)", "string hello"},
      {R"(static:"aGVsbG8"|base64decode)", errorOf(text::Base64Decode("aGVsbG8"))},
      {R"(static:"a<b & \"x\" 'y'"|htmlspecialchars)", "string a&lt;b &amp; &#34;x&#34; &#39;y&#39;"},
      {R"(static:"&lt;b&gt;"|htmlentities)", "string <b>"},
      {R"(static:"&amp;lt; &#65;&#x42;"|html_entity_decode)", "string &lt; AB"},
      {R"(static:"a<b>c</b>d"|plaintext)", "string acd"},
      {"static:\"x<a\nhref='y'>z\"|strip_tags", "string xz"},
      {R"(static:"a>b<c"|text)", "string a>b<c"},
      {"static:abc|md5", "string 900150983cd24fb0d6963f7d28e17f72"},
      {"static:abc|sha1", "string a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"static:abc|sha256", "string ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Editing.
      {"static:\" \t x \xC2\xA0\n\"|trim", "string x"},
      {"static:b|prefix:a", "string ab"},
      {R"(static:b|suffix:"c d")", "string bc d"},
      {"static:b|prefix", "error missing argument for prefix command"},
      {"static:b|suffix", "error missing argument for suffix command"},
      {R"(static:aXbXc|replace:X:"-")", "string a-b-c"},
      {"static:aaa|replace:aa:b", "string ba"},
      {R"(static:"añ"|replace:"":"-")", "string -a-ñ-"},
      {"static:abc|replace:a", "error missing argument for replace command"},
      {R"(static:"a,,b"|split:",")", "text list [a  b]"},
      {"static:abc|split:,", "text list [abc]"},
      {R"(static:"añ"|split:"")", "text list [a ñ]"},
      {"static:abc|split", "error missing argument for split command"},
      {R"(static:"añb"|reverse)", "string bña"},
      {"static:\"a\xff"
       "b\"|strrev",
       "string b\xEF\xBF\xBD"
       "a"},
      {"static:ab|strrepeat:3", "string ababab"},
      {"static:ab|strrepeat:0", "string "},
      {"static:ab|stringrepeat:x", "string "},
      {"static:ab|strrepeat", "error missing argument for repeat command"},
      {"static:abcdef|substr:1:2", "string bc"},
      {"static:abcdef|substr:4:10", "string ef"},
      {"static:abcdef|substr:9", "string "},
      {"static:abcdef|substring:2", "string cdef"},
      {"static:abcdef|substr:1:99999999999999999999", "string bcdef"},
      {"static:abc|substr", "error missing argument for substring command"},
      {"static:ab|strpad:5", "string ab   "},
      {"static:x|strpad:5:ab:left", "string ababababx"},
      {"static:x|stringpad:4:ab:both", "string abxabab"},
      {"static:x|strpad:3:y:LEFT", "string xyy"},
      {"static:abc|strpad:1", "string abc"},
      {R"(static:x|strpad:3:"")", "string x"},
      {"static:abc|strpad", "error missing argument for pad command"},
      {R"(static:"aaaa bbbb cc"|wordwrap:5)", "string aaaa\nbbbb\ncc"},
      {"static:abcdefg|wordwrap:3", "string abcdefg"},
      {R"(static:"a b c"|wordwrap:0)", "string a b c"},
      {R"(static:"aaaa bbbb"|wordwrap:5:"<br>")", "string aaaa<br>bbbb"},
      {"static:\"ab  \ncd  \"|wordwrap:3", "string ab\ncd"},
      {"static:\"a   b\"|wordwrap:8", "string a   b"},
      {"static:x|wordwrap", "error missing arguments for wordwrap command"},
      // Commands of other kinds.
      {"path:lang|not", "error not is not a valid command for value of type string (de)"},
      {"path:lang|join:x", "error join is not a valid command for value of type string (de)"},
      {"path:lang|+:1", "error + is not a valid command for value of type string (de)"},
  });
}

// Integer arithmetic wraps in 64 bits: the largest value plus 1 is the smallest, and times 2 it is
// -2. Division truncates towards zero, so -7 by 2 is -3 and the remainder of -7 by 3 is -1. A
// fractional argument loses its fraction: 7|add:2.9 is 9. Negative operands start as quoted text
// and need int first, else they would be dispatched as strings.
TEST(TransformerTest, NumberBooleanNilAndMapCommands) {
  // For char, 1114112 is one past the last Unicode code point and 55296 is a surrogate, so both
  // give the replacement character. Halves round away from zero. A quoted "-2" rounds 1234.5 to
  // hundreds, 1200, while the unquoted form rounds to 1235. 1e999 reads as infinity: converted to
  // an integer it stops at the largest one, and times 0 it is NaN, which counts as true but does
  // not equal 0.
  runCases({
      // Integers.
      {"static:7|add:5", "integer 12"},
      {"static:7|add:2.9", "integer 9"},
      {"static:7|sub:9", "integer -2"},
      {"static:7|-:1", "integer 6"},
      {"static:7|*:6", "integer 42"},
      {"static:7|divide:2", "integer 3"},
      {"static:\"-7\"|int|div:2", "integer -3"},
      {"static:7|modulo:3", "integer 1"},
      {"static:\"-7\"|int|%:3", "integer -1"},
      {"static:7|divide:0", "error divide by zero"},
      {"static:7|modulo:0", "error divide by zero"},
      {"static:9223372036854775807|add:1", "integer -9223372036854775808"},
      {"static:9223372036854775807|mul:2", "integer -2"},
      {"static:7|add", "error missing argument for add command"},
      {"static:7|subtract", "error missing argument for subtract command"},
      {"static:7|multiply", "error missing argument for multiply command"},
      {"static:7|/", "error missing argument for divide command"},
      {"static:7|mod", "error missing argument for modulo command"},
      {"static:65|char", "string A"},
      {"static:1114112|chr", "string \xEF\xBF\xBD"},
      {"static:55296|char", "string \xEF\xBF\xBD"},
      {"static:7|tostring", "string 7"},
      {"static:7|tojson", "string 7"},
      {"static:7|tofloat", "float 7"},
      {"static:0|bool", "boolean false"},
      {"static:7|equals:7:yes:no", "string yes"},
      {"static:7|equals:8", "boolean false"},
      {"static:7|equals", "error missing value for equals command"},
      {"static:7|round", "error round is not a valid command for value of type integer (7)"},
      // Floats.
      {"static:2.5|round", "float 3"},
      {R"(static:"-2.5"|tofloat|round)", "float -3"},
      {"static:3.14159|round:2", "float 3.14"},
      {R"(static:1234.5|round:"-2")", "float 1200"},
      {"static:1234.5|round:-2", "float 1235"},
      {"static:2.5|round:x", "error invalid float x"},
      {"static:1.5|tointeger", "integer 1"},
      {"static:1.5|floor", "float 1"},
      {"static:1.5|roundup", "float 2"},
      {"static:7.0|divide:0.5", "float 14"},
      {"static:7.0|divide:0", "error divide by zero"},
      {"static:0.1|add:0.2|tostring", "string 0.30000000000000004"},
      {"static:1.0|tostring", "string 1"},
      {"static:1.0|tojson", "string 1"},
      {"static:1e21|tostring", "string 1000000000000000000000"},
      {"static:1e21|json", "string 1e+21"},
      {"static:1.5|equals:1.5:y:n", "string y"},
      {"static:1.5|equals", "error missing value for equals command"},
      {"static:1.5|modulo:2", "error modulo is not a valid command for value of type float (1.5)"},
      {"static:1.5|chr", "error chr is not a valid command for value of type float (1.5)"},
      {"static:1e999|tostring", "string +Inf"},
      {"static:1e999|tointeger", "integer 9223372036854775807"},
      {"static:1e999|mul:0|tostring", "string NaN"},
      {"static:1e999|mul:0|toboolean", "boolean true"},
      {"static:1e999|mul:0|equals:0", "boolean false"},
      {"static:1e999|tojson",
       errorOf(json::Encode(DataValue::Float(std::numeric_limits<double>::infinity())))},
      // Booleans.
      {"isnull|not", "boolean true"},
      {"isnull|!|tonumber", "integer 1"},
      {"isnull|tostring", "string false"},
      {"isnull|tofloat", "float 0"},
      {"isnull|tojson", "string false"},
      {"isnull|equals:false:a:b", "string a"},
      {"isnull|equals:true", "boolean false"},
      {"isnull|equals", "error missing value for equals command"},
      {"isnull|add:1", "error add is not a valid command for value of type boolean (false)"},
      // The absent value.
      {"path:meta|index:missing|tojson", "string null"},
      {"path:meta|index:missing|equals:x:a:b", "string b"},
      {"path:nothing|equals:x", "boolean false"},
      {"path:nothing|equals", "error missing value for equals command"},
      {"path:nothing|toupper", "error toupper is not a valid command for value of type nil"},
      // Maps.
      {"path:images.img1|tojson", R"(string {"alt":"Alt","id":"img1","source":"a.png","title":"T"})"},
      {"path:translations|tojson", R"(string {"t1":{"content":"{\"de\":\"Hallo\"}"}})"},
      {"path:images|tojson", errorOf(json::Encode(anyMap({})))},
      {R"(static:"{\"a\":{\"b\":1}}"|fromjson|tojson)", R"(string {"a":{"b":1}})"},
      {"path:images|toupper", "error toupper is not a valid command for value of type map"},
      {"path:translations|toupper", "error toupper is not a valid command for value of type map"},
      {"toupper", "error toupper is not a valid command for value of type map"},
  });
}

// Every word of the vocabulary scans alone as its own key: no longer word
// is shadowed by a shorter one.
TEST(TransformerTest, EveryWordScansAsItsKey) {
  // A tokenizer of its own, because Transformer does not expose the one it uses.
  tokenizer::Tokenizer t;
  // Registers the vocabulary, as the Transformer constructor does; it must come before the lookups
  // and scans below.
  initTokenizer(t);
  // Keys have to be greater than 0, since the first entry is compared with this start value.
  TokenKey previous = 0;
  for (const VocabularyEntry& entry : Vocabulary()) {
    // Strictly ascending order also rules out two entries with the same key.
    EXPECT_GT(entry.key, previous) << entry.name;
    previous = entry.key;
    for (const tokenizer::TokenRef& word : t.Tokens(entry.key)) {
      // Declared inside the loop, so its tokens return to the pool before the next word is
      // scanned.
      tokenizer::Stream stream = t.ParseString(word.Token);
      // A word broken up by a shorter one would give more than one token. This must hold before
      // the current token is read below, so a failure ends the test.
      ASSERT_EQ(stream.Len(), 1) << word.Token;
      EXPECT_EQ(stream.CurrentToken()->Key(), entry.key) << word.Token;
    }
    // The words of an entry are one text separated by single blanks, so three words have two
    // blanks and 2 + 1 = 3. A doubled, leading or trailing blank would upset the count. The cast
    // gives both sides a signed type.
    EXPECT_EQ(std::count(entry.words.begin(), entry.words.end(), ' ') + 1,
              static_cast<std::ptrdiff_t>(t.Tokens(entry.key).size()))
        << entry.name;
  }
  // Pins the last entry: a vocabulary that is cut short or extended at the end stops on another
  // key, and this line has to change with it.
  EXPECT_EQ(previous, PipeCmdModulo);
}

TEST(TransformerTest, CollectsMissingIndexesAndGoesOn) {
  Transformer transformer(pageDataset());
  // The missing key becomes null and the pipeline goes on, so isnull still runs.
  EXPECT_EQ(describe(transformer.Transform("path:meta|index:x|isnull")), "boolean true");
  // Position 1 exists but holds null, which is recorded just like a missing position.
  EXPECT_EQ(describe(transformer.Transform("path:list|index:1|tojson")), "string null");
  // On the dataset itself the miss is returned as the error of the evaluation and is not added to
  // the list.
  EXPECT_EQ(describe(transformer.Transform("index:x")), "error index x not found");
  // Three evaluations, two entries: the list grows across calls and keeps their order. ASSERT,
  // because the next lines index into it.
  ASSERT_EQ(transformer.Errors().size(), 2u);
  EXPECT_EQ(transformer.Errors()[0].message, "index not found: x");
  EXPECT_EQ(transformer.Errors()[1].message, "index not found: 1");
}

TEST(TransformerTest, SeesTheSharedDatasetAsItIsNow) {
  // The test keeps its own pointer to the map, so the changes below reach the transformer without
  // any call to it.
  auto dataset = pageDataset();
  auto transformer = NewTransformer(dataset);
  // Compares the pointers, not the contents: the map has to be shared, not copied.
  EXPECT_EQ(transformer->Dataset(), dataset);
  // Evaluated before the entry exists, so the success below shows that a failed lookup is not
  // remembered. This is a plain path and skips the scanner; the next expression contains "|" and
  // goes through it.
  EXPECT_EQ(describe(transformer->Transform("path:item")), "error invalid path item");
  (*dataset)["item"] = text("loop");
  EXPECT_EQ(describe(transformer->Transform("path:item|toupper")), "string LOOP");
  // After removal the lookup uses index, which searches the map directly, so this way must see the
  // change too.
  dataset->erase("item");
  EXPECT_EQ(describe(transformer->Transform("index:item")), "error index item not found");

  // A null dataset is accepted at construction; index tests the pointer before searching and
  // reports the missing map as an error.
  Transformer withoutMap(nullptr);
  EXPECT_EQ(describe(withoutMap.Transform("index:x")), "error index command on nil map");
}

TEST(TransformerTest, ResultsOwnTheirData) {
  Transformer transformer(pageDataset());
  // Long enough that common string implementations keep it on the heap, and a named variable so
  // that it can be overwritten after the evaluation.
  std::string expression = R"(static:"a long text that is no short string")";
  auto result = transformer.Transform(expression);
  // Overwrites with the same length, so the buffer is reused. A result that still pointed into the
  // expression would now read as "#" characters.
  expression.assign(expression.size(), '#');
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->AsText(), "a long text that is no short string");
}

// The limit concerns the size of the result, not the count given. In the second row 100000 copies
// pass, and only the next step, 100000 times 100000 bytes, is refused. In the last row a million
// bytes are accepted, but replacing each by 300 would make 300000000. The messages name the
// command, unlike the plain "result too large" that Transform makes from std::length_error.
TEST(TransformerTest, HugeResultsFailInsteadOfExhaustingMemory) {
  runCases({
      {"static:ab|strrepeat:99999999999", "error result too large for strrepeat command"},
      {"static:x|strrepeat:100000|strrepeat:100000", "error result too large for strrepeat command"},
      {"static:x|strpad:9999999999999", "error result too large for strpad command"},
      {"static:x|strpad:99999999999999999999:ab:both", "error result too large for strpad command"},
      {"static:x|strrepeat:1000000|replace:x:\"" + std::string(300, 'y') + "\"",
       "error result too large for replace command"},
  });
}

// Inputs of every odd shape give a value or an error, never a crash.
TEST(TransformerTest, OddInputsNeverCrash) {
  // Shared by the whole list, so an odd input that damaged the kept buffers could also show up in
  // a later expression.
  Transformer transformer(pageDataset());
  // std::string elements, because one expression starts with NUL and needs its length of 5. Others
  // end inside a quote or an escape, contain bytes that are not UTF-8, or hold numbers beyond 64
  // bits. The lowest 64-bit integer is used as a list position, which index must reject as
  // negative before converting it to an unsigned type.
  const std::string expressions[] = {
      "\"",
      "static:\"",
      "static:\"\\",
      "path:\"",
      "\\",
      "::::",
      "|||",
      std::string("\0path", 5),
      "static:\xff\xfe|toupper|reverse|ucwords|wordwrap:1|tojson|fromjson",
      "static:99999999999999999999999999999|tostring|tointeger",
      "static:1e-400|tojson",
      "static:0.0000001|tojson",
      "static:\"\"|base64decode",
      "static:\"\"|fromjson",
      "static:\"%\"|url_decode",
      "static:\"&#xFFFFFFFF;&#0;&\"|html_entity_decode",
      "static:x|substr:99999999999999999999:99999999999999999999",
      "static:x|wordwrap:99999999999999999999",
      "static:x|round:\"1e400\"",
      "static:1.5|round:\"400\"",
      "static:1.5|round:\"-400\"",
      "static:9223372036854775807|add:9223372036854775807|div:1|mod:7",
      "path:list|index:\"-9223372036854775808\"",
      "path:list|index:99999999999999999999",
      "isnull|isnull|isnull",
      "static|static|static",
      "€€€",
      "index:€",
  };
  for (const std::string& expression : expressions) {
    const auto result = transformer.Transform(expression);
    // The value itself does not matter here; a failure, however, must come with a message, as an
    // empty one would tell the user nothing.
    EXPECT_TRUE(result.has_value() || !result.error().message.empty()) << expression;
  }
}

}  // namespace
}  // namespace zarn::data

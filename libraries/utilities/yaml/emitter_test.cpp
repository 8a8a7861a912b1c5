/*
 * Drives the emitter through sequences of calls and checks the exact bytes it writes, the value
 * that parsing them gives back, or both. Keys and texts choose their quoting from their content,
 * while indentation depends on the enclosing collections, so the cases vary the two separately.
 * Calls must nest properly: in a mapping each value follows its Key, and each Begin has its
 * matching End. The output string has to outlive the emitter's use of it, as the tests read it
 * directly after the last End.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "libraries/utilities/yaml/awkward-texts.h"
#include "libraries/utilities/yaml/yaml.h"

namespace zarn::yaml {
namespace {

// Nesting after a key adds four columns and nesting after a dash adds two. So "items" stands at
// column 4, its dashes at 8, the keys of its first item at 10, and the literal lines under "note"
// at 14.
TEST(YamlEmitter, Layout) {
  std::string out;
  Emitter e(out);
  e.BeginMapping();
  e.Key("page");
  e.BeginMapping();
  e.Key("title");
  e.Text("Home");
  e.Key("meta");
  // With no entry written, EndMapping can still put {} on the key's line; a first entry would have
  // broken that line.
  e.BeginMapping();
  e.EndMapping();
  e.Key("items");
  e.BeginSequence();
  e.BeginMapping();
  e.Key("id");
  e.Text("one");
  e.Key("note");
  e.Text("first\nsecond");
  e.Key("deep");
  e.BeginSequence();
  e.Integer(1);
  // The first item of a nested sequence continues its owner's dash line, giving "- - x". The
  // second starts a fresh line and is indented to the inner column, 16.
  e.BeginSequence();
  e.Text("x");
  e.Text("z");
  e.EndSequence();
  e.BeginMapping();
  e.Key("k");
  e.Null();
  e.Key("l");
  e.BeginSequence();
  e.EndSequence();
  e.EndMapping();
  // After a dash the literal header needs no extra blank, and its lines go two columns past the
  // dash, not four as after a key.
  e.Text("a\nb");
  e.EndSequence();
  e.EndMapping();
  e.BeginMapping();
  e.EndMapping();
  e.EndSequence();
  e.Key("flags");
  e.BeginSequence();
  e.Boolean(true);
  e.Float(2.5);
  e.EndSequence();
  e.Key("none");
  e.BeginSequence();
  e.EndSequence();
  e.EndMapping();
  e.EndMapping();
  EXPECT_EQ(out,
            "page:\n"
            "    title: Home\n"
            "    meta: {}\n"
            "    items:\n"
            "        - id: one\n"
            "          note: |-\n"
            "              first\n"
            "              second\n"
            "          deep:\n"
            "              - 1\n"
            "              - - x\n"
            "                - z\n"
            "              - k: null\n"
            "                l: []\n"
            "              - |-\n"
            "                a\n"
            "                b\n"
            "        - {}\n"
            "    flags:\n"
            "        - true\n"
            "        - 2.5\n"
            "    none: []\n");
  auto doc = Parse(out);
  ASSERT_TRUE(doc) << doc.error().message;
}

// At the very start there is no key or dash before the value, so {} is written without a leading
// blank.
TEST(YamlEmitter, EmptyTopLevel) {
  std::string out;
  Emitter e(out);
  e.BeginMapping();
  e.EndMapping();
  EXPECT_EQ(out, "{}\n");
}

// Wraps the text as the value of a one-letter key, so the scalar starts at index 3 of the output,
// after "k: ".
std::string written(std::string_view text) {
  std::string out;
  Emitter e(out);
  e.BeginMapping();
  e.Key("k");
  e.Text(text);
  e.EndMapping();
  return out;
}

// Compares the written bytes only; an invalid byte such as FF comes out as U+FFFD and could not
// read back. Literal headers carry the digit 4 when the first line is empty or starts with a
// blank, because a reader would otherwise take the indentation from that line. The ending sign
// follows the trailing breaks: "-" for none, nothing for one, "+" for more. A text of breaks only,
// or one holding a carriage return, is double-quoted instead.
TEST(YamlEmitter, TextStyles) {
  struct Case {
    std::string text;
    std::string expected;  // after "k:"
  } cases[] = {
      {"plain words", " plain words"},
      {"", " \"\""},
      {"123", " \"123\""},
      {"-1.5e3", " \"-1.5e3\""},
      {"0x1F", " \"0x1F\""},
      {"0b11", " \"0b11\""},
      {"1_000", " \"1_000\""},
      {"12:30", " \"12:30\""},
      {"1.2.3", " \"1.2.3\""},
      {"2024-01-31", " \"2024-01-31\""},
      {".inf", " \".inf\""},
      {"true", " \"true\""},
      {"Yes", " \"Yes\""},
      {"n", " \"n\""},
      {"OFF", " \"OFF\""},
      {"~", " \"~\""},
      {"null", " \"null\""},
      {"nullable", " nullable"},
      {"yesterday", " yesterday"},
      {"1st", " 1st"},
      {"a: b", " 'a: b'"},
      {"ends with:", " 'ends with:'"},
      {"a:b", " a:b"},
      {"a #b", " 'a #b'"},
      {"a#b", " a#b"},
      {" leading", " ' leading'"},
      {"trailing ", " 'trailing '"},
      {"- item", " '- item'"},
      {"-x", " '-x'"},
      {"[x]", " '[x]'"},
      {"*star", " '*star'"},
      {"&amp", " '&amp'"},
      {"!bang", " '!bang'"},
      {"%p", " '%p'"},
      {"@at", " '@at'"},
      {"`tick", " '`tick'"},
      {"'quoted'", " '''quoted'''"},
      {"\"dq\"", " '\"dq\"'"},
      {"it's", " it's"},
      {"...", " '...'"},
      {"a\tb", " a\tb"},
      {"a\t\tb c", " a\t\tb c"},
      {"\tlead", " \"\\tlead\""},
      {"trail\t", " \"trail\\t\""},
      {"a\t#b", " \"a\\t#b\""},
      {"a:\tb", " \"a:\\tb\""},
      {"bell\a", " \"bell\\a\""},
      {std::string("nul\0", 4), " \"nul\\0\""},
      {"cr\r\nlf", " \"cr\\r\\nlf\""},
      {"del\x7F", " \"del\\x7F\""},
      {"nel\xC2\x85", " \"nel\\N\""},
      {"c1\xC2\x9B", " \"c1\\x9B\""},
      {"ls\xE2\x80\xA8", " \"ls\\L\""},
      {"bom\xEF\xBB\xBF", " \"bom\\uFEFF\""},
      {"bad\xFF", " \"bad\xEF\xBF\xBD\""},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x9C\x93",
       " Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x9C\x93"},
      {"two\nlines", " |-\n    two\n    lines"},
      {"a\n\nb", " |-\n    a\n\n    b"},
      {"a  \n\tb  ", " |-\n    a  \n    \tb  "},
      {"  indented\nnext", " |4-\n      indented\n    next"},
      {"\tx\ny", " |4-\n    \tx\n    y"},
      {"\nafter", " |4-\n\n    after"},
      {"a\n   \nb", " |-\n    a\n       \n    b"},
      {"ends\n", " |\n    ends"},
      {"ends\n\n", " |+\n    ends\n"},
      {"two\nlines\n\n\n", " |+\n    two\n    lines\n\n"},
      {"\n  My Page\n", " |4\n\n      My Page"},
      {"  lead\n", " |4\n      lead"},
      {"\n", " \"\\n\""},
      {"\n\n", " \"\\n\\n\""},
      {"cr\r\nx\n y", " \"cr\\r\\nx\\n y\""},
      {"\"q\" \\ and\nnext", " |-\n    \"q\" \\ and\n    next"},
  };
  // The line break added here ends the last line of the scalar. For "ends\n\n" the output is thus
  // "ends" and one empty line, which "|+" reads as two breaks.
  for (const Case& c : cases) EXPECT_EQ(written(c.text), "k:" + c.expected + "\n") << c.text;
}

// A character that decides the style, at every position of texts longer
// than the blocks the analysis scans at once: the style must be the one the
// character calls for wherever it stands, and the text must read back.
TEST(YamlEmitter, DecidingCharacterFoundAtEveryPositionOfLongTexts) {
  struct Case {
    std::string piece;
    char style;  // first character of the written scalar: 'p' for plain
  } cases[] = {
      {"b", 'p'},
      {": ", '\''},
      {" #", '\''},
      {"\x7F", '"'},
      {"\x01", '"'},
      {"\t", 'p'},
      {"\r", '"'},
      {"\xC3\xA9", 'p'},
      {"\xC2\x85", '"'},
      {"\xEF\xBB\xBF", '"'},
      {"\xE2\x80\xA8", '"'},
      {"\x1F", '"'},
      {"~", 'p'},
      {":", 'p'},
      {"#", 'p'},
  };
  for (const Case& c : cases) {
    // These lengths count the filler alone, so the whole text is longer by the size of the piece.
    for (const std::size_t length : {15, 16, 17, 24, 31, 32, 33, 40}) {
      // The piece has at least one "a" before it and two "z" after it. That matters for the tab
      // and "~", which are plain only away from the edges or when not alone.
      for (std::size_t at = 1; at + 1 < length; ++at) {
        const std::string text = std::string(at, 'a') + c.piece + std::string(length - at, 'z');
        const std::string out = written(text);
        ASSERT_GT(out.size(), 4u);
        // A plain scalar starts with the filler "a" here, so anything but a quote at index 3
        // counts as plain.
        const char style = out[3] == '"' || out[3] == '\'' ? out[3] : 'p';
        ASSERT_EQ(style, c.style) << out;
        auto doc = Parse(out);
        ASSERT_TRUE(doc) << out << "\n" << doc.error().message;
        // The children of a mapping alternate key and value, so index 1 is the value of "k".
        ASSERT_EQ(doc->Value(doc->Children(doc->Root())[1]), text) << out;
      }
    }
  }
}

// Lower-case words take a shortcut past the analysis: only the words that
// read as another type are quoted, as keys and as values alike.
TEST(YamlEmitter, LowerCaseWordsQuotedOnlyWhenTheyReadAsAnotherType) {
  const std::string_view quoted[] = {"null", "true", "false", "y", "yes", "n", "no", "on", "off"};
  // Near misses of the quoted words, cut short or one or more letters longer, along with ordinary
  // words.
  const std::string_view plain[] = {"id", "text", "type", "title",  "nul",  "nulls",
                                    "o",  "of",   "offs", "tru",    "ye",   "yess",
                                    "f",  "t",    "x",    "falsey", "lang", "export"};
  const auto check = [](std::string_view word, bool quote) {
    const std::string scalar = quote ? "\"" + std::string(word) + "\"" : std::string(word);
    std::string out;
    Emitter e(out);
    e.BeginMapping();
    e.Key(word);
    e.Text(word);
    e.EndMapping();
    EXPECT_EQ(out, scalar + ": " + scalar + "\n");
  };
  for (const std::string_view word : quoted) check(word, true);
  for (const std::string_view word : plain) check(word, false);
}

// Keys stay on one line, so a line break in one is escaped in double quotes where a value would
// become a literal block. The limit is 1000 written characters: 1001 is the first length to take
// the "? " form, with the colon on a line of its own.
TEST(YamlEmitter, Keys) {
  struct Case {
    std::string key;
    std::string expected;
  } cases[] = {
      {"index.html", "index.html: x\n"},
      {"10", "\"10\": x\n"},
      {"", "\"\": x\n"},
      {"a: b", "'a: b': x\n"},
      {"multi\nline", "\"multi\\nline\": x\n"},
      {std::string(1001, 'k'), "? " + std::string(1001, 'k') + "\n:" + " x\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    Emitter e(out);
    e.BeginMapping();
    e.Key(c.key);
    e.Text("x");
    e.EndMapping();
    EXPECT_EQ(out, c.expected) << c.key;
    auto doc = Parse(out);
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->Value(doc->Children(doc->Root())[0]), c.key);
  }
}

// A key past the simple-key limit takes the explicit form; what follows it
// is laid out as after any key.
TEST(YamlEmitter, LongKeyWithCollectionValues) {
  // The outer value is a mapping, so its first key breaks the line after the lone colon. The inner
  // colon stands at column 4 and the literal follows it on the same line, with its content at 8,
  // just as after a short key.
  const std::string key(1200, 'k');
  std::string out;
  Emitter e(out);
  e.BeginMapping();
  e.Key(key);
  e.BeginMapping();
  e.Key(key);
  e.Text("two\nlines");
  e.Key("list");
  e.BeginSequence();
  e.Text("x");
  e.EndSequence();
  e.EndMapping();
  e.EndMapping();
  EXPECT_EQ(out, "? " + key + "\n:\n    ? " + key +
                     "\n    : |-\n        two\n        lines\n    list:\n        - x\n");
  auto doc = Parse(out);
  ASSERT_TRUE(doc) << doc.error().message;
  auto value = ToValue(*doc, doc->Root());
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_EQ(ToText(*value), "map[" + key + ":map[" + key + ":two\nlines list:[x]]]");
}

// A whole number loses its decimal point, so 3.0 is written as "3". Infinities and NaN get their
// YAML spellings from Float itself, before the number formatting is reached.
TEST(YamlEmitter, NumbersInShortestForm) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {3.0, "3"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1e21, "1e+21"},
      {1e-7, "1e-7"},
      {std::numeric_limits<double>::infinity(), ".inf"},
      {-std::numeric_limits<double>::infinity(), "-.inf"},
      {std::nan(""), ".nan"},
  };
  for (const Case& c : cases) {
    std::string out;
    Emitter e(out);
    e.BeginSequence();
    e.Float(c.value);
    e.EndSequence();
    EXPECT_EQ(out, std::string("- ") + c.expected + "\n");
  }
}

// Random texts from pieces that stress the style choice; each must read
// back as exactly the text written, as a value, a sequence item and a key.
TEST(YamlEmitter, TextsReadBackExactly) {
  // The fixed seed produces the same random numbers on each run, so a failing round can be
  // repeated.
  std::mt19937 random(20240531);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = AwkwardText(random, 5);
    std::string out;
    Emitter e(out);
    e.BeginMapping();
    e.Key("v");
    e.Text(text);
    e.Key("l");
    e.BeginSequence();
    // The same text meets a different indentation here: six columns as an item, against four as
    // the value of "v".
    e.Text(text);
    e.EndSequence();
    e.Key("m");
    e.BeginMapping();
    // As a key the text cannot become a literal block, so its line breaks must survive as escapes.
    e.Key(text);
    e.Text("x");
    e.EndMapping();
    e.EndMapping();
    auto doc = Parse(out);
    ASSERT_TRUE(doc) << out << "\n" << doc.error().message;
    auto value = ToValue(*doc, doc->Root());
    ASSERT_TRUE(value) << value.error().message;
    const DataValue::Map& map = value->AsMap();
    ASSERT_EQ(map.at("v"), DataValue::Text(text)) << out;
    ASSERT_EQ(map.at("l").AsList().at(0), DataValue::Text(text)) << out;
    // The inner map has a single entry, so its first key is the text as read back; comparing it
    // directly shows both strings on a mismatch.
    ASSERT_EQ(map.at("m").AsMap().begin()->first, text) << out;
  }
}

}  // namespace
}  // namespace zarn::yaml

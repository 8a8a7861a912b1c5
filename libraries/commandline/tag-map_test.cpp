/*
 * Checks the attribute reader and the quoting functions it relies on. The reader's results are
 * rendered as one string per tag, so a row shows both which pairs survived and what their values
 * decoded to. The last test also sends quoted text back through Unquote.
 */
#include "libraries/commandline/tag-map.h"

#include <gtest/gtest.h>

#include "libraries/commandline/quoting.h"

namespace zarn::commandline {
namespace {

std::string render(const TagMap& tags) {
  std::string out;
  // The map is sorted, so pairs appear in key order whatever their order in the tag.
  for (const auto& [key, value] : tags) out += "[" + key + "=" + value + "]";
  return out;
}

TEST(TagMapTest, ReadsPairsUntilTheFirstMalformedOne) {
  const struct {
    const char* tag;
    const char* expected;
  } cases[] = {
      {R"(short:"i" long:"input" description:"Directory with html files")",
       "[description=Directory with html files][long=input][short=i]"},
      {R"(  a:"1"   b:"2"  )", "[a=1][b=2]"},
      {R"(a:"1"b:"2")", "[a=1][b=2]"},
      {R"(a:"1" a:"2")", "[a=2]"},
      {R"(a:"" b:"x")", "[a=][b=x]"},
      {R"(a:"x\"y\\z\t")", "[a=x\"y\\z\t]"},
      {R"(a:"\u00e9\x41\101\U0001F600")",
       "[a=\xC3\xA9"
       "AA\xF0\x9F\x98\x80]"},
      {R"(a:"1" b:"bad\q" c:"3")", "[a=1]"},
      {R"(a:"1" b:"\ud800")", "[a=1]"},
      {R"(a:"1" b:"\400")", "[a=1]"},
      {R"(a:"1" b)", "[a=1]"},
      {R"(a :"1")", ""},
      {R"(:"1")", ""},
      {R"(a:'1')", ""},
      {R"(a:"unterminated)", ""},
      {R"(a:"ends in \")", ""},
      {"a:\"raw\nnewline\"", ""},
      {"a:\"1\"\tb:\"2\"", "[a=1]"},
      {R"(k\u:"v")", "[k\\u=v]"},
      {"", ""},
  };
  // Only blanks separate pairs: a tab after the first value starts an empty key and ends the
  // reading there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(render(GetTagMap(c.tag)), c.expected);
  }
}

TEST(TagMapTest, EmptyValuesCountAsAbsent) {
  const TagMap tags = GetTagMap(R"(short:"" long:"input")");
  // Present but empty gives the same result as the absent key below.
  EXPECT_EQ(TagValue(tags, "short"), "");
  EXPECT_EQ(TagValue(tags, "long"), "input");
  EXPECT_EQ(TagValue(tags, "missing"), "");
}

TEST(QuoteTest, EscapesWhatDoesNotPrint) {
  const struct {
    // A view and not a C string, since one row begins with a zero byte and needs its explicit
    // length.
    std::string_view text;
    const char* quoted;
  } cases[] = {
      {"data.yaml", R"("data.yaml")"},
      {"", R"("")"},
      {"say \"hi\"\\", R"("say \"hi\"\\")"},
      {"a\tb\nc\r\a\b\f\v", R"("a\tb\nc\r\a\b\f\v")"},
      {std::string_view("\x00\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"\xFF", R"("\xff")"},
      {"\xC2\xA0", R"("\u00a0")"},
      {"\xF3\xB0\x80\x80", R"("\U000f0000")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(Quote(c.text), c.quoted);
    // The lone byte FF is not valid UTF-8 and is left out of the round trip. Elsewhere a failed
    // decode compares unequal and fails the row.
    if (c.text != "\xFF") {
      EXPECT_EQ(Unquote(Quote(c.text)), c.text);
    }
  }
}

}  // namespace
}  // namespace zarn::commandline

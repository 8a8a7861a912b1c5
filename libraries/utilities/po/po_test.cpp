/*
 * Checks the catalog through its public calls, with a sample file under testdata and with text
 * written to temporary files. The sample is written back and compared byte for byte, then its
 * messages are compared field by field. A catalog built in code checks the exact layout of the
 * output. The last test covers refused files and pins the whole error message, including whether
 * the words and the line come from libgettextpo or from our reader.
 */
#include "libraries/utilities/po/po.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "libraries/utilities/files/files.h"

namespace zarn::po {
namespace {

// Written by gettext's msgcat --no-wrap: comments of every kind, escapes,
// multi-line strings, flags, previous strings, a plural entry and obsolete
// entries.
constexpr const char* kRoundTrip = "testdata/round-trip.po";

// The unnamed stream is closed at the end of its statement, so the text is on disk before the path
// is returned. Binary mode keeps line ends as given.
std::string scratchFile(const std::string& name, const std::string& text) {
  const std::string path = (std::filesystem::temp_directory_path() / ("zarn-po-test-" + name)).string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The path to the sample is relative, so the test must run in the directory that holds testdata.
TEST(Catalog, ReadAndWriteRoundTrip) {
  auto catalog = Catalog::Read(kRoundTrip);
  ASSERT_TRUE(catalog.has_value()) << catalog.error().message;
  EXPECT_EQ(catalog->Write(), files::ReadFile(kRoundTrip).value());
}

TEST(Catalog, MessagesAsRead) {
  auto catalog = Catalog::Read(kRoundTrip);
  ASSERT_TRUE(catalog.has_value());
  struct Row {
    // An empty context in a row stands for no msgctxt at all, which the loop checks separately
    // with has_value().
    std::string context, id, translation;
    bool plural, fuzzy, obsolete, translated;
  };
  const Row expected[] = {
      {"", "more", "mehr", false, false, false, true},
      {"title", "Tab\there, \"quotes\", back\\slash and a bell\a", "Tab\thier, „Anführung“, Rück\\strich",
       false, false, false, true},
      {"", "First line\nsecond line that is long enough to be wrapped by gettext at the margin of the page",
       "Erste Zeile\nzweite", false, true, false, true},
      {"", "One file", "Eine Datei", true, false, false, true},
      {"", "Untranslated", "", false, false, false, false},
      {"ctx", "New %d\n", "Neu %d A A", false, true, false, true},
      {"anchor title", "Gone", "Weg", false, false, true, true},
      {"", "Old", "Altcontinued", false, true, true, true},
  };
  const std::vector<Message>& messages = catalog->Messages();
  // Must stop the test on a mismatch, as the loop indexes both lists with the same i.
  ASSERT_EQ(messages.size(), std::size(expected));
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const Message& m = messages[i];
    const Row& e = expected[i];
    EXPECT_EQ(m.Context.value_or(""), e.context) << i;
    EXPECT_EQ(m.Context.has_value(), !e.context.empty()) << i;
    EXPECT_EQ(m.Id, e.id) << i;
    EXPECT_EQ(m.Translation, e.translation) << i;
    EXPECT_EQ((std::vector{m.IdPlural.has_value(), m.Fuzzy, m.Obsolete, m.Translated()}),
              (std::vector{e.plural, e.fuzzy, e.obsolete, e.translated}))
        << i;
  }
  EXPECT_EQ(HeaderField(catalog->Header(), "Language"), "de");
  EXPECT_EQ(HeaderField(catalog->Header(), "Plural-Forms"), "nplurals=2; plural=(n != 1);");
  // A field the header lacks gives none, as opposed to an empty value.
  EXPECT_EQ(HeaderField(catalog->Header(), "Last-Translator"), std::nullopt);
  EXPECT_EQ(messages[5].PreviousContext, "old ctx");
  EXPECT_EQ(messages[5].PreviousId, "Old\nmulti-line");
  EXPECT_EQ(messages[5].References, (std::vector<std::string>{"a.html:1", "b.html", "c.html:x"}));
  // The text after "#" is kept with its leading spaces, and a bare "#" is kept as an empty
  // comment.
  EXPECT_EQ(messages[5].Comments, (std::vector<std::string>{"  two spaces", ""}));
  EXPECT_EQ(messages[3].Translation, "Eine Datei");
  EXPECT_EQ(messages[3].PluralTranslations, (std::vector<std::string>{"%d Dateien"}));
}

TEST(Catalog, CreateAddAndSetHeader) {
  Catalog catalog = Catalog::Create();
  Message home;
  home.Context = "title";
  home.Id = "Home";
  // The space and the line break would split the reference when read back, so both are expected as
  // "_" in the output.
  home.References = {"index.html", "docs/a b.html:x\ny"};
  catalog.Add(home);
  Message line;
  line.Id = "Line\n\"two\"";
  line.Translation = "Zeile";
  line.References = {"index.html:line"};
  line.ExtractedComments = {"Some [[Line]]\nhere"};
  line.Fuzzy = true;
  catalog.Add(line);
  // Replaces the empty value in place and must leave the earlier "Language-Team" line alone;
  // "X-Added" is not there yet and goes to the end.
  catalog.SetHeaderField("Language", "fr");
  catalog.SetHeaderField("X-Added", "yes");
  EXPECT_EQ(catalog.Write(), std::string(R"(msgid ""
msgstr ""
"Project-Id-Version: \n"
"Report-Msgid-Bugs-To: \n"
"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\n"
"Last-Translator: FULL NAME <EMAIL@ADDRESS>\n"
"Language-Team: LANGUAGE <LL@li.org>\n"
"Language: fr\n"
"MIME-Version: 1.0\n"
"Content-Type: text/plain; charset=UTF-8\n"
"Content-Transfer-Encoding: 8bit\n"
"X-Added: yes\n"

#: index.html docs/a_b.html:x_y
msgctxt "title"
msgid "Home"
msgstr ""

#. Some [[Line]]
#. here
#: index.html:line
#, fuzzy
msgid ""
"Line\n"
"\"two\""
msgstr "Zeile"
)"));
}

TEST(Catalog, BadFilesAreErrorsNamingFileAndLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // after the path
  };
  const Case cases[] = {
      {"syntax", "msgid \"a\"\nmsgstr \"b\"\n\nmsgid \"c\" x\n", ":4: keyword \"x\" unknown"},
      {"unterminated", "msgid \"a\"\nmsgstr \"b\n", ":3: end-of-line within string"},
      {"no msgstr", "msgid \"a\"\n\nmsgid \"b\"\nmsgstr \"\"\n", ":1: missing 'msgstr' section"},
      {"bad escape", "msgid \"a\\q\"\nmsgstr \"\"\n", ":1: invalid control sequence"},
      {"duplicate", "msgid \"a\"\nmsgstr \"b\"\n\nmsgid \"a\"\nmsgstr \"c\"\n",
       ":4: duplicate message definition"},
      {"charset", "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n",
       ": charset ISO-8859-1 is not UTF-8 (convert it with msgconv)"},
  };
  for (const Case& c : cases) {
    const std::string path = scratchFile(c.name, c.text);
    auto catalog = Catalog::Read(path);
    ASSERT_FALSE(catalog.has_value()) << c.name;
    EXPECT_EQ(catalog.error().message, path + c.error) << c.name;
    std::filesystem::remove(path);
  }
  // A file that cannot be opened keeps the error of the file reader, which has no line number.
  EXPECT_EQ(Catalog::Read("testdata/missing.po").error().message,
            "open testdata/missing.po: no such file or directory");
}

}  // namespace
}  // namespace zarn::po

// The translation cycle as a user runs it: prepare, extract, update with
// gettext's msgmerge, translate the PO files (a pseudo-translation made with
// gettext's msgen and sed), apply and generate; and the same after the
// source site has changed. Skipped where the gettext tools are missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "source/translate/offers.h"
#include "source/types/page-data.h"
#include "tests/run-zarn.h"

namespace zarn::testing {
namespace {

namespace fs = std::filesystem;

// What a command line left behind. The status stays -1 when the shell could not be started or was
// ended by a signal, so a check against 0 covers those cases too.
struct Shell {
  int status = -1;
  std::string output;
};

// Runs a shell command line of the test itself (never one of zarn's).
Shell shell(const std::string& command) {
  Shell result;
  // The redirection is appended to the text, so in a list or pipeline it binds to the last command
  // only. msgfmt needs it, because it prints its statistics to standard error.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  while (const std::size_t count = fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, count);
  // pclose waits for the shell, so it comes after the loop has read to the end; closing earlier
  // could cut off a command that is still writing.
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The && chain gives a non-zero status as soon as one of the three tools is missing.
bool haveGettextTools() {
  return shell("command -v msgfmt && command -v msgmerge && command -v msgen").status == 0;
}

// Creates missing parent directories and replaces an existing file completely, which
// AfterTheSourceChanges relies on when it writes b.html a second time.
void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be decoded records a failure and yields an empty storage, so the test goes
// on; callers that loop over the result check its size or count what they visited, since a loop
// over nothing would pass.
types::PageDataStorage readStorage(const fs::path& path) {
  auto storage = types::ReadPageDataStorage(readWhole(path.string()));
  EXPECT_TRUE(storage.has_value()) << path;
  return storage ? *storage : types::PageDataStorage();
}

// Fixture for the cycle. gtest builds a new object for each test, so each one starts with its own
// empty scratch directory, and the relative paths given to zarn are resolved there.
class TranslateCycle : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running.
  void SetUp() override {
    if (!haveGettextTools()) GTEST_SKIP() << "gettext's msgfmt, msgmerge or msgen is missing";
  }

  // For runs that must succeed: a non-zero status is recorded with the command line and both
  // outputs, but does not stop the test. Runs that are meant to fail call RunZarn directly.
  RunResult zarn(const std::vector<std::string>& args) {
    RunResult result = RunZarn(ZARN_BINARY, args, root());
    std::string line;
    for (const auto& arg : args) line += arg + " ";
    EXPECT_EQ(result.status, 0) << line << "\n" << result.out << result.err;
    return result;
  }

  // Every message of the language's PO file translated as "<LANG>:" and
  // the source (the header, up to the first blank line, left alone).
  void pseudoTranslate(const std::string& language) {
    const std::string po = root() + "/po/" + language + ".po";
    // msgen fills empty translations with the source text, then sed puts the prefix after the
    // opening quote of each msgstr below the header. A wrapped message starts with an empty
    // string, which becomes "de:" followed by its continuation lines. The result goes to a second
    // file first, since redirecting onto the PO file would empty it before msgen had read it.
    const Shell filled = shell("msgen '" + po + "' | sed -e '1,/^$/!s/^msgstr \"/msgstr \"" + language +
                               ":/' > '" + po + ".new' && mv '" + po + ".new' '" + po + "'");
    // ASSERT leaves only this helper; the calling test continues with the failure recorded.
    ASSERT_EQ(filled.status, 0) << filled.output;
  }

  // msgfmt accepts the file; its statistics line.
  std::string statistics(const std::string& file) {
    // The compiled catalogue is thrown away; only the check and the counts matter.
    const Shell checked = shell("msgfmt --check --statistics -o /dev/null '" + root() + "/" + file + "'");
    EXPECT_EQ(checked.status, 0) << checked.output;
    std::smatch line;
    // msgfmt leaves out the fuzzy and untranslated parts when they are zero, so both groups are
    // optional. "0 translated messages, 27 untranslated messages." becomes "0 0 27", and "27
    // translated messages." becomes "27 0 0".
    const std::regex numbers(
        R"((\d+) translated messages?(?:, (\d+) fuzzy translations?)?(?:, (\d+) untranslated messages?)?)");
    // Without a match the raw output is returned, so the failing comparison in the test shows what
    // msgfmt said.
    if (!std::regex_search(checked.output, line, numbers)) return checked.output;
    const auto number = [&](int index) { return line[index].matched ? line[index].str() : "0"; };
    return number(1) + " " + number(2) + " " + number(3);
  }

  // The counts of one language row of `translate status`.
  std::string statusRow(const std::string& table, const std::string& language) {
    std::smatch row;
    // The leading newline ties the language to the start of a row. The fourth number and the
    // percentage must be present but are not returned, which gives the same "translated fuzzy
    // untranslated" form as statistics(), so the two can be compared directly.
    const std::regex pattern("\n" + language + R"( +(\d+) +(\d+) +(\d+) +\d+ +\d+%)");
    if (!std::regex_search(table, row, pattern)) return table;
    return row[1].str() + " " + row[2].str() + " " + row[3].str();
  }

  const std::string& root() const { return scratch_.path(); }

 private:
  ScratchDirectory scratch_;
};

// Takes the example site through the whole cycle. Each step reads what the one before wrote:
// data.yaml, site.pot, the PO files, the translated data files and finally the pages.
TEST_F(TranslateCycle, ExampleSiteInGermanAndFrench) {
  zarn({"template", "prepare", "-i", std::string(ZARN_SOURCE_DIR) + "/examples/site", "-o", "templates"});
  zarn({"translate", "extract", "-d", "templates/data.yaml", "-o", "site.pot"});
  const std::string pot = readWhole(root() + "/site.pot");
  // A creation date would differ from run to run and break the byte comparison of two extracts
  // below.
  EXPECT_EQ(pot.find("POT-Creation-Date"), std::string::npos);
  EXPECT_NE(pot.find("\"Content-Type: text/plain; charset=UTF-8\\n\""), std::string::npos);
  // The extracted comment shows the whole sentence with the message in double brackets, and the
  // reference is the page key and the text id joined by a colon.
  EXPECT_NE(pot.find("#. We bake [[fresh bread]] every morning, right by the harbour.\n"
                     "#: index.html:fresh-bread\nmsgid \"fresh bread\"\n"),
            std::string::npos);
  // The context keeps this message apart from an equal source text without one.
  EXPECT_NE(pot.find("msgctxt \"translation cart\"\nmsgid \"Shopping cart\""), std::string::npos);
  // The same site gives the same template, byte for byte.
  zarn({"translate", "extract", "-d", "templates/data.yaml", "-o", "again.pot"});
  EXPECT_EQ(readWhole(root() + "/again.pot"), pot);

  zarn({"translate", "update", "-t", "site.pot", "-p", "po", "-l", "de,fr"});
  // The count comes from the example site: adding or removing a distinct text there changes the 27
  // here and below.
  EXPECT_EQ(statistics("site.pot"), "0 0 27");
  EXPECT_EQ(statistics("po/de.po"), "0 0 27");
  EXPECT_NE(readWhole(root() + "/po/fr.po").find("\"Language: fr\\n\""), std::string::npos);
  pseudoTranslate("de");
  pseudoTranslate("fr");

  const RunResult status = zarn({"translate", "status", "-d", "templates/data.yaml", "-p", "po"});
  for (const std::string language : {"de", "fr"}) {
    // Compares two separate counts of the same PO file, zarn's own and msgfmt's.
    EXPECT_EQ(statusRow(status.out, language), statistics("po/" + language + ".po")) << status.out;
  }
  EXPECT_EQ(statusRow(status.out, "de"), "27 0 0");

  zarn({"translate", "apply", "-d", "templates/data.yaml", "-p", "po", "-o", "data"});
  // readWhole gives an empty string for a missing file, so without this check two missing files
  // would pass the comparison on the next line.
  EXPECT_NE(readWhole(root() + "/data/en.yaml"), "");
  // apply also writes the source language, as an exact copy of the prepared data file.
  EXPECT_EQ(readWhole(root() + "/data/en.yaml"), readWhole(root() + "/templates/data.yaml"));
  for (const std::string language : {"de", "fr"}) {
    types::PageDataStorage storage = readStorage(root() + "/data/" + language + ".yaml");
    // Keeps the loop below from passing on an empty storage.
    ASSERT_EQ(storage.size(), 2u);
    for (const auto& [page, data] : storage) {
      EXPECT_EQ(data.Lang, language);
      // The language directory is put before the page key: index.html becomes de/index.html.
      EXPECT_EQ(data.Export, language + "/" + page);
      // The prefix shows that each offered value came from this language's PO file and that none
      // fell back to the source text.
      translate::ForEachOffer(data, [&](const translate::Offer& offer, const std::string& value) {
        EXPECT_TRUE(value.starts_with(language + ":")) << page << " " << offer.Context << " " << value;
      });
    }
  }

  // The final slash makes generate look up templates in templates itself and not in its parent
  // directory.
  zarn({"html", "generate", "-i", "templates/", "-o", "site", "-d", "data"});
  const std::string english = readWhole(root() + "/site/en/index.html");
  const std::string german = readWhole(root() + "/site/de/index.html");
  EXPECT_NE(german.find("<html lang=\"de\""), std::string::npos);
  EXPECT_NE(german.find("<title>de:Harbour Bakery</title>"), std::string::npos);
  // The strong element splits the sentence into three messages, and each carries its own prefix.
  EXPECT_NE(german.find("de:We bake <strong>de:fresh bread</strong> de:every morning"), std::string::npos);
  // In the JSON value only the string is translated; the number and the boolean stay as they were.
  EXPECT_NE(german.find(R"({"cart":"de:Shopping cart","items":3,"open":true})"), std::string::npos) << german;
  // Links as for the source.
  const std::regex href("href=\"[^\"]*\"");
  // Joins the href attributes in page order, so the comparison also notices a link that is
  // missing, added or moved.
  const auto links = [&](const std::string& page) {
    std::string all;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), href); it != std::sregex_iterator(); ++it)
      all += it->str() + " ";
    return all;
  };
  EXPECT_EQ(links(german), links(english));
  EXPECT_TRUE(fs::exists(root() + "/site/fr/opening-hours.html"));
}

// The same cycle on a large set of installed pages, checking that every message and every offered
// value makes it through.
TEST_F(TranslateCycle, DebianReference) {
  const fs::path source = "/usr/share/debian-reference";
  std::error_code error;
  std::size_t pages = 0;
  // With the error code a missing directory gives an empty loop instead of an exception, and the
  // page count of 0 then leads to the skip.
  for (const auto& entry : fs::directory_iterator(source, error)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".en.html")) {
      fs::create_directories(root() + "/pages");
      fs::copy_file(entry.path(), root() + "/pages/" + name);
      ++pages;
    }
  }
  if (pages == 0) GTEST_SKIP() << "the Debian Reference (English) is not installed";
  zarn({"template", "prepare", "-i", "pages", "-o", "templates"});
  zarn({"translate", "extract", "-d", "templates/data.yaml", "-o", "site.pot"});
  zarn({"translate", "update", "-t", "site.pot", "-p", "po", "-l", "de,fr"});
  pseudoTranslate("de");
  pseudoTranslate("fr");
  const RunResult status = zarn({"translate", "status", "-d", "templates/data.yaml", "-p", "po"});
  zarn({"translate", "apply", "-d", "templates/data.yaml", "-p", "po", "-o", "data"});
  zarn({"html", "generate", "-i", "templates/", "-o", "site", "-d", "data"});
  for (const std::string language : {"de", "fr"}) {
    const std::string counts = statistics("po/" + language + ".po");
    EXPECT_EQ(statusRow(status.out, language), counts);
    // Nothing may be left fuzzy or untranslated after the pseudo-translation.
    EXPECT_TRUE(counts.ends_with(" 0 0")) << counts;
    std::size_t offered = 0;
    for (const auto& [page, data] : readStorage(root() + "/data/" + language + ".yaml")) {
      EXPECT_EQ(data.Export, language + "/" + page);
      translate::ForEachOffer(data, [&](const translate::Offer&, const std::string& value) {
        ++offered;
        EXPECT_TRUE(value.starts_with(language + ":")) << page << ": " << value;
      });
      // The search is limited to the text up to the end of the html start tag, so a lang attribute
      // further down the page does not count.
      const std::string generated = readWhole(root() + "/site/" + language + "/" + page);
      EXPECT_NE(generated.substr(0, generated.find('>', generated.find("<html")))
                    .find(" lang=\"" + language + "\""),
                std::string::npos)
          << page;
    }
    // Shows that the prefix check above ran on a large number of values and did not pass for want
    // of any.
    EXPECT_GT(offered, 10000u);
  }
}

// Runs the cycle twice with an edited site in between, to show that translations follow the source
// text and not the text ids, which move when pages are added.
TEST_F(TranslateCycle, AfterTheSourceChanges) {
  // Texts under internal ids: a one-letter word, and a text whose key an
  // earlier text of the page took.
  writeFile(root() + "/site/b.html",
            "<html><head><title>Bee</title></head><body>"
            "<p>Read more.</p><p>Read more!</p><p>O</p>"
            "<p>The sentence to edit.</p><p>Stays the same.</p><p>To be removed.</p></body></html>");
  writeFile(
      root() + "/site/c.html",
      "<html><head><title>Sea</title></head><body><p>Only on the deleted page.</p><p>E</p></body></html>");
  zarn({"template", "prepare", "-i", "site", "-o", "templates"});
  zarn({"translate", "extract", "-d", "templates/data.yaml", "-o", "site.pot"});
  zarn({"translate", "update", "-t", "site.pot", "-p", "po", "-l", "de"});
  pseudoTranslate("de");
  zarn({"translate", "apply", "-d", "templates/data.yaml", "-p", "po", "-o", "data"});
  // Must be read now, because the second prepare writes over the same data file.
  const types::PageDataStorage before = readStorage(root() + "/templates/data.yaml");

  // A page at the front of the walk order draws internal ids first, so the
  // ids of b.html shift; a sentence edited, a paragraph added, one removed,
  // a page deleted.
  writeFile(root() + "/site/a.html",
            "<html><head><title>Ay</title></head><body><p>I</p><p>Read more?</p></body></html>");
  writeFile(
      root() + "/site/b.html",
      "<html><head><title>Bee</title></head><body>"
      "<p>Read more.</p><p>Read more!</p><p>O</p>"
      "<p>The sentence to edit, edited.</p><p>Stays the same.</p><p>A new paragraph.</p></body></html>");
  fs::remove(root() + "/site/c.html");
  zarn({"template", "prepare", "-i", "site", "-o", "templates"});
  const types::PageDataStorage after = readStorage(root() + "/templates/data.yaml");
  zarn({"translate", "extract", "-d", "templates/data.yaml", "-o", "site.pot"});
  // No languages are named this time: the PO file already in the directory is the one updated.
  zarn({"translate", "update", "-t", "site.pot", "-p", "po"});
  zarn({"translate", "apply", "-d", "templates/data.yaml", "-p", "po", "-o", "data"});
  zarn({"html", "generate", "-i", "templates/", "-o", "out", "-d", "data"});

  // The ids did shift: the same id names another text than before.
  const auto textOf = [](const types::PageData& page, const std::string& id) {
    for (const auto& text : page.Text)
      if (text.Id == id) return text.Text;
    return std::string();
  };
  // A precondition of the test: if no id came to stand for another text, the checks below could
  // pass even with translations carried over by id.
  bool shifted = false;
  for (const auto& text : after.at("b.html").Text) {
    const std::string old = textOf(before.at("b.html"), text.Id);
    shifted = shifted || (!old.empty() && old != text.Text);
  }
  EXPECT_TRUE(shifted);

  const std::string po = readWhole(root() + "/po/de.po");
  // msgmerge keeps the old translation for the edited sentence but marks it fuzzy and records the
  // previous source text.
  EXPECT_NE(po.find("#, fuzzy\n#| msgid \"The sentence to edit.\"\nmsgid \"The sentence to edit, edited.\"\n"
                    "msgstr \"de:The sentence to edit.\"\n"),
            std::string::npos)
      << po;
  EXPECT_NE(po.find("msgid \"A new paragraph.\"\nmsgstr \"\"\n"), std::string::npos);
  // Messages no longer in the template are kept at the end of the PO file as obsolete entries,
  // marked with #~.
  EXPECT_NE(po.find("#~ msgid \"To be removed.\"\n#~ msgstr \"de:To be removed.\"\n"), std::string::npos);
  EXPECT_NE(po.find("#~ msgid \"Only on the deleted page.\"\n"), std::string::npos);
  // The two pages have 10 distinct messages. Five are unchanged in b.html: its title, "Read
  // more.", "Read more!", "O" and "Stays the same."; the other five are new or changed, so they
  // are fuzzy or untranslated.
  EXPECT_EQ(statistics("po/de.po"), "5 2 3");
  const RunResult status = zarn({"translate", "status", "-d", "templates/data.yaml", "-p", "po"});
  EXPECT_EQ(statusRow(status.out, "de"), "5 2 3") << status.out;

  // Every text shows its own translation, or its source text when it is
  // new or changed; never another text's.
  std::set<std::string> translatedBefore;
  // Collects the source values of the first run as "context|value"; these are exactly the ones
  // pseudoTranslate gave a translation.
  for (const auto& [page, data] : before) {
    translate::ForEachOffer(data, [&](const translate::Offer& offer, const std::string& value) {
      translatedBefore.insert(std::string(offer.Context) + "|" + value);
    });
  }
  const types::PageDataStorage german = readStorage(root() + "/data/de.yaml");
  ASSERT_EQ(german.size(), 2u);
  for (const auto& [key, page] : after) {
    const types::PageData& translated = german.at(key);
    // The loop below indexes both lists with one counter, so their lengths must agree first.
    ASSERT_EQ(translated.Text.size(), page.Text.size());
    for (std::size_t i = 0; i < page.Text.size(); ++i) {
      const std::string& source = page.Text[i].Text;
      // Body texts are looked up with an empty context, so an equal title does not count. "Stays
      // the same." was there before and must read "de:Stays the same.", while "Read more?" is new
      // and must stay as it is.
      const std::string expected = translatedBefore.contains("|" + source) ? "de:" + source : source;
      EXPECT_EQ(translated.Text[i].Text, expected) << key << " " << page.Text[i].Id;
    }
  }
  const std::string generated = readWhole(root() + "/out/de/b.html");
  // The edited sentence has a fuzzy translation in the PO file, yet the page shows the source
  // text: fuzzy entries are not applied.
  EXPECT_NE(generated.find("<p>de:Read more!</p><p>de:O</p><p>The sentence to edit, edited.</p>"),
            std::string::npos)
      << generated;
  EXPECT_NE(readWhole(root() + "/out/de/a.html").find("<p>I</p><p>Read more?</p>"), std::string::npos);
}

// Turns a data file translated by hand into a PO file, then applies it with a minimum share of
// translated values per page.
TEST_F(TranslateCycle, ImportAndMinimum) {
  writeFile(root() + "/site/index.html",
            "<html lang=\"en\"><head><title>Home</title></head><body><p>Hello</p><p>World</p></body></html>");
  writeFile(root() + "/site/other.html",
            "<html lang=\"en\"><head><title>Other</title></head><body><p>Hello</p></body></html>");
  zarn({"template", "prepare", "-i", "site", "-o", "templates"});
  // The old way: a copy of the data file translated by hand.
  types::PageDataStorage german = readStorage(root() + "/templates/data.yaml");
  // Only the title and the first text of index.html are translated. Values left equal to the
  // source, such as "World", are to count as untranslated.
  german.at("index.html").Lang = "de";
  german.at("index.html").Title = "Start";
  german.at("index.html").Text.at(0).Text = "Hallo";
  german.at("other.html").Lang = "de";
  writeFile(root() + "/hand/de.yaml", types::WritePageDataStorage(german).value());
  zarn({"translate", "import", "-d", "templates/data.yaml", "-t", "hand/de.yaml", "-o", "po/de.po"});
  const std::string po = readWhole(root() + "/po/de.po");
  EXPECT_NE(po.find("\"Language: de\\n\""), std::string::npos) << po;
  EXPECT_NE(po.find("msgctxt \"title\"\nmsgid \"Home\"\nmsgstr \"Start\"\n"), std::string::npos) << po;
  // "Hello" is on both pages but makes one message with two references. It takes "Hallo" from
  // index.html although other.html still has the source text.
  EXPECT_NE(po.find("#: index.html:hello other.html:hello\nmsgid \"Hello\"\nmsgstr \"Hallo\"\n"),
            std::string::npos);
  // The titles "Home" and "Other" and the texts "Hello" and "World" make four messages, of which
  // "Home" and "Hello" are translated.
  EXPECT_EQ(statistics("po/de.po"), "2 0 2");

  // index.html has 2 of 3 values translated, other.html 1 of 2.
  const RunResult applied =
      zarn({"translate", "apply", "-d", "templates/data.yaml", "-p", "po", "-o", "data", "-m", "60"});
  // 1 of 2 is 50%, below the 60 asked for; index.html with 2 of 3 stays above it.
  EXPECT_NE(applied.err.find("WARN Page other.html is left out of de: 50% translated"), std::string::npos)
      << applied.err;
  // This line counts distinct messages of the language, 2 of 4, while the minimum is measured on
  // the values of each page.
  EXPECT_NE(applied.err.find("INFO Language de: 2 translated, 0 fuzzy, 2 untranslated, 4 total, 50%"),
            std::string::npos);
  const types::PageDataStorage applied_ = readStorage(root() + "/data/de.yaml");
  EXPECT_EQ(applied_.size(), 1u);
  EXPECT_EQ(applied_.at("index.html").Text.at(0).Text, "Hallo");
  // A page that reaches the minimum still shows the source text where a translation is missing.
  EXPECT_EQ(applied_.at("index.html").Text.at(1).Text, "World");
}

// With -t the page key contains a directory, which must survive in PO references, export paths and
// output files.
TEST_F(TranslateCycle, PageKeysThatArePaths) {
  writeFile(root() + "/site/index.html",
            "<html lang=\"en\"><head><title>Home</title></head><body><p>Hello</p></body></html>");
  writeFile(
      root() + "/site/docs/index.html",
      "<html lang=\"en\"><head><title>Docs</title></head><body><p>Read <b>the</b> docs</p></body></html>");
  zarn({"template", "prepare", "-t", "-i", "site", "-o", "templates"});
  zarn({"translate", "extract", "-d", "templates/data.yaml", "-o", "site.pot"});
  const std::string pot = readWhole(root() + "/site.pot");
  EXPECT_NE(pot.find("#. Read [[the]] docs\n#: docs/index.html:the\nmsgid \"the\"\n"), std::string::npos)
      << pot;
  zarn({"translate", "update", "-t", "site.pot", "-p", "po", "-l", "de"});
  pseudoTranslate("de");
  zarn({"translate", "apply", "-d", "templates/data.yaml", "-p", "po", "-o", "data"});
  EXPECT_EQ(readStorage(root() + "/data/de.yaml").at("docs/index.html").Export, "de/docs/index.html");
  zarn({"html", "generate", "-i", "templates/", "-o", "out", "-d", "data"});
  // The spaces around the b element stay outside the messages, so each prefix stands directly
  // before its word.
  EXPECT_NE(readWhole(root() + "/out/de/docs/index.html").find("<p>de:Read <b>de:the</b> de:docs</p>"),
            std::string::npos);
}

// Builds a good state first, then runs commands that must fail and checks that the data file, a PO
// file and the template are unchanged after each.
TEST_F(TranslateCycle, BadInputWritesNothing) {
  writeFile(root() + "/site/index.html",
            "<html><head><title>Home</title></head><body><p>Hello</p></body></html>");
  zarn({"template", "prepare", "-i", "site", "-o", "templates"});
  zarn({"translate", "extract", "-d", "templates/data.yaml", "-o", "site.pot"});
  zarn({"translate", "update", "-t", "site.pot", "-p", "po", "-l", "de,fr"});
  zarn({"translate", "apply", "-d", "templates/data.yaml", "-p", "po", "-o", "data"});
  const std::string german = readWhole(root() + "/po/de.po");
  const std::string data = readWhole(root() + "/data/de.yaml");
  writeFile(root() + "/broken.yaml", "index.html:\n  title: [\n");
  writeFile(root() + "/bad-syntax/de.po", german);
  writeFile(root() + "/bad-syntax/fr.po", "msgid \"Hello\"\nmsgstr \"Bonjour\n");
  // The good file already defines "Hello", so the appended entry is its second definition.
  writeFile(root() + "/bad-duplicate/de.po", german + "\nmsgid \"Hello\"\nmsgstr \"Hallo\"\n");
  writeFile(root() + "/bad-language/de.po", german);
  // The language is taken from the header and not from the file name: the expected error speaks of
  // ../x, not of x.
  writeFile(root() + "/bad-language/x.po",
            "msgid \"\"\nmsgstr \"Language: ../x\\n\"\n\nmsgid \"Hello\"\nmsgstr \"Salut\"\n");

  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Needs to occur somewhere in standard output, so it can be a part of the full message.
    std::string error;
  };
  const Case cases[] = {
      {"a PO syntax error names file and line",
       {"translate", "apply", "-d", "templates/data.yaml", "-p", "bad-syntax", "-o", "data"},
       "bad-syntax/fr.po:3: end-of-line within string"},
      {"a message defined twice",
       {"translate", "apply", "-d", "templates/data.yaml", "-p", "bad-duplicate", "-o", "data"},
       ": duplicate message definition"},
      {"a language that is not a plain tag",
       {"translate", "apply", "-d", "templates/data.yaml", "-p", "bad-language", "-o", "data"},
       "bad-language/x.po: language ../x is not a plain language tag"},
      {"a data file that cannot be read",
       {"translate", "apply", "-d", "missing.yaml", "-p", "po", "-o", "data"},
       "open missing.yaml: no such file or directory"},
      {"a data file that cannot be decoded",
       {"translate", "extract", "-d", "broken.yaml", "-o", "site.pot"},
       "broken.yaml: "},
      {"a missing PO directory",
       {"translate", "status", "-d", "templates/data.yaml", "-p", "nowhere"},
       "nowhere: no such file or directory"},
      {"update with a bad PO file runs no merge",
       {"translate", "update", "-t", "site.pot", "-p", "bad-syntax"},
       "bad-syntax/fr.po:3: end-of-line within string"},
  };
  // Taken before the loop because the extract case names this same file as its output.
  const std::string pot = readWhole(root() + "/site.pot");
  for (const Case& c : cases) {
    // Called directly because zarn() would record the expected status 1 as a failure.
    const RunResult result = RunZarn(ZARN_BINARY, c.args, root());
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_NE(result.out.find(c.error), std::string::npos) << c.name << ": " << result.out;
    EXPECT_EQ(readWhole(root() + "/data/de.yaml"), data) << c.name;
    // For the update case this shows that the good PO file beside the bad one is left as it was.
    EXPECT_EQ(readWhole(root() + "/bad-syntax/de.po"), german) << c.name;
    EXPECT_EQ(readWhole(root() + "/site.pot"), pot) << c.name;
  }
}

}  // namespace
}  // namespace zarn::testing

#include "source/template/prepare.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/utilities/json/json.h"
#include "source/template/prepare-testing.h"
#include "source/template/steps.h"

namespace zarn::prepare {
namespace {

using testing_support::LogCapture;
using testing_support::ScratchDirectory;
using Lines = std::vector<std::string>;

constexpr std::string_view kSmallPage =
    "<html><head><title>New title</title></head><body><p>New text</p></body></html>";

// A data file with hand-written modifications for index.html, a key the
// model does not have and an entry for a page that no longer exists.
constexpr std::string_view kEarlierDataFile =
    "index.html:\n"
    "    export: xx/index.html\n"
    "    lang: xx\n"
    "    title: Old title\n"
    "    text:\n"
    "        - text: Old\n"
    "          id: old\n"
    "    unknown: dropped\n"
    "    modifications:\n"
    "        remove:\n"
    "            - .ad\n"
    "        add:\n"
    "            - selector: body\n"
    "              html: <p>x</p>\n"
    "        attributes: []\n"
    "gone.html:\n"
    "    title: Gone\n";

class PrepareRunTest : public testing::Test {
 protected:
  // Runs the handler with the scratch directory's "in" and "out" unless
  // other paths are given; returns the error messages.
  Lines run(std::string input = {}, std::string dataFile = {}) {
    PrepareOptions options{input.empty() ? scratch_.path("in") : input, scratch_.path("out"), dataFile};
    std::vector<Error> errors;
    testing::internal::CaptureStdout();
    PrepareTemplate(options, errors);
    stdout_ = testing::internal::GetCapturedStdout();
    Lines messages;
    for (const Error& error : errors) messages.push_back(error.message);
    return messages;
  }

  types::PageDataStorage storedData() const {
    auto stored = types::ReadPageDataStorage(scratch_.read("out/data.yaml"));
    EXPECT_TRUE(stored) << stored.error().message;
    return stored ? *stored : types::PageDataStorage{};
  }

  // The files below the scratch directory's "out", relative to it.
  Lines outputFiles() const {
    Lines found;
    const std::string out = scratch_.path("out");
    (void)files::Walk(out, [&](const std::string& path, files::EntryType) {
      if (path != out) found.push_back(path.substr(out.size() + 1));
      return Ok();
    });
    return found;
  }

  ScratchDirectory scratch_;
  LogCapture log_;
  std::string stdout_;
};

TEST_F(PrepareRunTest, PreparesTheSiteIntoTemplatesAndADataFile) {
  EXPECT_EQ(run("testdata/site"), Lines{});
  // Upper-case extensions and other files are passed over, and pages land
  // directly in the output directory.
  EXPECT_EQ(outputFiles(), (Lines{"data.yaml", "guide.htm", "index.html"}));
  for (const char* name : {"index.html", "guide.htm", "data.yaml"}) {
    EXPECT_EQ(scratch_.read(std::string("out/") + name),
              files::ReadFile(std::string("testdata/expected/") + name).value_or("<missing golden file>"))
        << name;
  }
  EXPECT_EQ(log_.linesStartingWith("INFO Prepare "),
            (Lines{"INFO Prepare testdata/site/docs/guide.htm", "INFO Prepare testdata/site/index.html"}));
  EXPECT_EQ(log_.lines().back(), "INFO Saved data file " + scratch_.path("out/data.yaml"));
  EXPECT_TRUE(log_.linesStartingWith("INFO Loaded").empty());
  EXPECT_EQ(stdout_, json::Decode("not json").error().message + "\n");
}

TEST_F(PrepareRunTest, MergesAnEarlierDataFile) {
  scratch_.write("in/index.html", kSmallPage);
  scratch_.write("out/data.yaml", kEarlierDataFile);
  EXPECT_EQ(run(), Lines{});

  const types::PageDataStorage stored = storedData();
  ASSERT_EQ(stored.size(), 1u);
  const types::PageData& entry = stored.at("index.html");
  EXPECT_EQ(entry.Export, "en/index.html");
  EXPECT_EQ(entry.Lang, "en");
  EXPECT_EQ(entry.Title, "New title");
  EXPECT_EQ(entry.Text, (std::vector<types::TextRecord>{{"New text", "new-text"}}));
  EXPECT_EQ(entry.Modifications, (types::Modifications{{".ad"}, {{"body", "<p>x</p>"}}, {}}));
  EXPECT_EQ(scratch_.read("out/data.yaml").find("unknown"), std::string::npos);
  EXPECT_EQ(log_.linesStartingWith("INFO Loaded data file "),
            (Lines{"INFO Loaded data file " + scratch_.path("out/data.yaml")}));
  EXPECT_EQ(log_.linesStartingWith("INFO Delete "), (Lines{"INFO Delete gone.html"}));
}

TEST(PrepareRun, ADataFileThatCannotBeReadStopsTheRunAndStays) {
  struct Case {
    const char* name;
    bool directory;
    const char* content;
  };
  const Case cases[] = {
      {"bad syntax", false, "index.html:\n    title: [unclosed\n"},
      {"wrong shape", false, "index.html:\n    title:\n        - a list\n"},
      {"a directory", true, ""},
  };
  for (const Case& c : cases) {
    ScratchDirectory scratch;
    LogCapture log;
    scratch.write("in/index.html", kSmallPage);
    const std::string dataFile = scratch.path("out/data.yaml");
    if (c.directory) {
      scratch.write("out/data.yaml/keep", "x");
    } else {
      scratch.write("out/data.yaml", c.content);
    }
    PrepareOptions options{scratch.path("in"), scratch.path("out"), ""};
    std::vector<Error> errors;
    PrepareTemplate(options, errors);

    ASSERT_EQ(errors.size(), 1u) << c.name;
    if (!c.directory) {
      EXPECT_EQ(errors[0].message, types::ReadPageDataStorage(c.content).error().message) << c.name;
      EXPECT_EQ(scratch.read("out/data.yaml"), c.content) << c.name;
    }
    EXPECT_FALSE(files::Exists(scratch.path("out/index.html"))) << c.name;
    EXPECT_EQ(log.lines(), (Lines{"INFO Loaded data file " + dataFile})) << c.name;
  }
}

// The entries of pages that a stopped walk did not reach, and of the page
// that failed, keep what the data file held for them.
TEST(PrepareRun, AWalkThatStopsEarlyKeepsTheEntries) {
  constexpr std::string_view kData =
      "a.html:\n    title: Old a\n    text:\n        - text: Old a\n          id: old-a\n"
      "b.html:\n    title: Old b\n    text:\n        - text: Old b\n          id: old-b\n"
      "    modifications:\n        remove:\n            - .b\n"
      "c.html:\n    title: Old c\n"
      "gone.html:\n    title: Gone\n";
  const types::PageDataStorage earlier = types::ReadPageDataStorage(kData).value();
  enum class Failure { LoadB, SaveB, MissingInput };
  for (const Failure failure : {Failure::LoadB, Failure::SaveB, Failure::MissingInput}) {
    ScratchDirectory scratch;
    LogCapture log;
    scratch.write("out/data.yaml", kData);
    if (failure != Failure::MissingInput) {
      scratch.write("in/a.html", "<title>New a</title><p>New text a</p>");
      scratch.write("in/c.html", "<title>New c</title>");
    }
    if (failure == Failure::LoadB) {
      ASSERT_EQ(::symlink("nowhere.html", scratch.path("in/b.html").c_str()), 0);
    } else if (failure == Failure::SaveB) {
      scratch.write("in/b.html", "<title>New b</title><p>New text b</p>");
      scratch.write("out/b.html/blocker", "x");  // the template cannot replace a directory
    }
    PrepareOptions options{scratch.path("in"), scratch.path("out"), ""};
    std::vector<Error> errors;
    PrepareTemplate(options, errors);
    const int row = static_cast<int>(failure);
    EXPECT_EQ(errors.size(), 1u) << row;

    const types::PageDataStorage stored = types::ReadPageDataStorage(scratch.read("out/data.yaml")).value();
    if (failure == Failure::MissingInput) {
      EXPECT_EQ(stored, earlier);
    } else {
      ASSERT_EQ(stored.size(), 4u) << row;
      EXPECT_EQ(stored.at("a.html").Title, "New a") << row;
      EXPECT_EQ(stored.at("a.html").Text, (std::vector<types::TextRecord>{{"New text a", "new-text-a"}}))
          << row;
      for (const char* key : {"b.html", "c.html", "gone.html"})
        EXPECT_EQ(stored.at(key), earlier.at(key)) << key;
    }
    EXPECT_FALSE(files::Exists(scratch.path("out/c.html"))) << row;
    EXPECT_TRUE(log.linesStartingWith("INFO Delete").empty()) << row;
    EXPECT_EQ(log.lines().back(), "INFO Saved data file " + scratch.path("out/data.yaml")) << row;
  }
}

TEST_F(PrepareRunTest, AnInputFileAlone) {
  scratch_.write("in/page.html", kSmallPage);
  scratch_.write("in/other.html", kSmallPage);
  EXPECT_EQ(run(scratch_.path("in/page.html")), Lines{});
  EXPECT_EQ(outputFiles(), (Lines{"data.yaml", "page.html"}));
  EXPECT_EQ(storedData().count("page.html"), 1u);
}

TEST_F(PrepareRunTest, AnInputWithoutPagesDeletesEveryEntry) {
  scratch_.write("in/notes.txt", "x");
  scratch_.write("out/data.yaml", "page10.html:\n    title: b\npage2.html:\n    title: a\n");
  EXPECT_EQ(run(), Lines{});
  EXPECT_TRUE(storedData().empty());
  EXPECT_EQ(log_.linesStartingWith("INFO Delete "),
            (Lines{"INFO Delete page2.html", "INFO Delete page10.html"}));
}

TEST_F(PrepareRunTest, PagesWithTheSameNameShareOneEntry) {
  scratch_.write("in/index.html", "<html lang=\"de\"><title>First</title><p>First page</p>");
  scratch_.write("in/sub/index.html", "<title>Second</title><p>Second page</p>");
  scratch_.write("out/data.yaml", "index.html:\n    text:\n        - text: Old\n          id: old\n");
  EXPECT_EQ(run(), Lines{});
  const types::PageData entry = storedData().at("index.html");
  EXPECT_EQ(entry.Title, "First");
  EXPECT_EQ(entry.Lang, "en");
  EXPECT_EQ(entry.Export, "en/index.html");
  EXPECT_EQ(entry.Text,
            (std::vector<types::TextRecord>{{"First page", "first-page"}, {"Second page", "second-page"}}));
  EXPECT_NE(scratch_.read("out/index.html").find("<title>Second</title>"), std::string::npos);
}

TEST_F(PrepareRunTest, AnAbsoluteDataFileIsUsedAsItIs) {
  scratch_.write("in/index.html", kSmallPage);
  EXPECT_EQ(run({}, scratch_.path("elsewhere.yaml")), Lines{});
  EXPECT_TRUE(files::Exists(scratch_.path("elsewhere.yaml")));
  EXPECT_FALSE(files::Exists(scratch_.path("out/data.yaml")));
}

TEST_F(PrepareRunTest, AMissingDataFileDirectoryIsAnError) {
  scratch_.write("in/index.html", kSmallPage);
  const Lines errors = run({}, "missing/data.yaml");
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(files::Exists(scratch_.path("out/index.html")));
  EXPECT_EQ(log_.lines().back(), "INFO Saved data file " + scratch_.path("out/missing/data.yaml"));
}

TEST(GetDataFile, RelativeNamesLiveInTheOutputDirectory) {
  struct Case {
    const char* dataFile;
    const char* output;
    const char* path;
  };
  const Case cases[] = {
      {"", "out", "out/data.yaml"},
      {"data.yaml", "", "data.yaml"},
      {"d.yaml", "out/", "out/d.yaml"},
      {"../d.yaml", "out/x", "out/d.yaml"},
      {"/abs//d.yaml", "out", "/abs//d.yaml"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetDataFile({"in", c.output, c.dataFile}), c.path) << c.dataFile << " in " << c.output;
  }
}

TEST(PrepareHtmlFile, RepreparingAPreparedPageGivesTheSameRecords) {
  ScratchDirectory scratch;
  LogCapture log;
  testing::internal::CaptureStdout();
  types::PageDataStorage first;
  ASSERT_EQ(PrepareHtmlFile("testdata/site/index.html", scratch.path("once"), first).value(), "index.html");
  util::ResetInternalIdCounterForTesting();
  types::PageDataStorage second;
  ASSERT_EQ(PrepareHtmlFile(scratch.path("once/index.html"), scratch.path("twice"), second).value(),
            "index.html");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(second, first);
  // Each text is wrapped again inside its old span.
  EXPECT_NE(
      scratch.read("twice/index.html")
          .find(
              "<h1><span data-zarn-reference=\"willkommen\" data-replace-self=\"path:text.willkommen.text\">"
              "<span data-zarn-reference=\"willkommen\" data-replace-self=\"path:text.willkommen.text\">"
              "Willkommen</span></span></h1>"),
      std::string::npos);
}

// The pipeline finds the elements of the image, anchor, meta and
// translation steps in one walk; each step searching on its own must give
// the same page, entry and messages.
TEST(PreparePage, OneSearchFindsWhatEachStepWouldFind) {
  const std::string source =
      "<!DOCTYPE html><html lang=\"de\"><head><title>T</title>"
      "<meta name=\"Description\" content=\"wrong case\"><meta name=\"description\" content=\"first\">"
      "<meta name=\"description\" content=\"second\"><meta name=\"keywords\">"
      "<script data-vorlin-role=\"translations\" type=\"x\">{\"a\": 1}</script>"
      "<script data-vorlin-role=\"other\">{}</script></head><body>"
      "<p>Intro <a href=\"a.html\">A link <img src=\"i.png\" alt=\"Bild\"></a></p>"
      "<svg><a href=\"#s\"><text>svg text</text></a><image href=\"x.png\"></image></svg>"
      "<math><mi><a href=\"m.html\">in math</a></mi></math>"
      "<vorlin-datatable><th data-vorlin-head=\"Name\">Name</th></vorlin-datatable>"
      "<meta name=\"author\" content=\"late\"><img alt=\"Bild\" src=\"i.png\"><a>no attributes</a>"
      "<template><a href=\"t.html\">in a template</a></template>"
      "<script data-vorlin-role=\"translations\">not json</script></body></html>";

  struct Outcome {
    std::string html;
    types::PageData entry;
    Lines lines;
    std::string out;
  };
  const auto prepare = [&](bool stepByStep) {
    testing_support::Page page(source);
    LogCapture log;
    testing::internal::CaptureStdout();
    Outcome outcome;
    if (stepByStep) {
      prepareLanguage(page.root(), outcome.entry);
      prepareTitle(page.root(), outcome.entry);
      for (const char* name : {"description", "keywords", "author"})
        prepareMeta(page.root(), outcome.entry, name);
      prepareImages(page.root(), outcome.entry);
      prepareAnchors(page.root(), outcome.entry);
      prepareTextNodes(page.root(), outcome.entry);
      prepareTranslationJson(page.root(), outcome.entry);
    } else {
      preparePage(page.root(), outcome.entry);
    }
    outcome.out = testing::internal::GetCapturedStdout();
    outcome.html = html::Render(page.root());
    outcome.lines = log.lines();
    return outcome;
  };
  const Outcome each = prepare(true);
  const Outcome once = prepare(false);
  EXPECT_EQ(once.html, each.html);
  EXPECT_EQ(once.entry, each.entry);
  EXPECT_EQ(once.lines, each.lines);
  EXPECT_EQ(once.out, each.out);
  // The page has something for every step.
  EXPECT_EQ(each.entry.Meta.size(), 3u);
  EXPECT_EQ(each.entry.Meta.at("description"), "first");
  EXPECT_FALSE(each.entry.Images.empty());
  EXPECT_GE(each.entry.Anchors.size(), 3u);
  EXPECT_EQ(each.entry.Translations.size(), 2u);
}

TEST(PrepareHtmlFile, APageThatCannotBeLoadedLeavesTheStorageAlone) {
  ScratchDirectory scratch;
  types::PageDataStorage storage;
  const auto prepared = PrepareHtmlFile(scratch.path("missing.html"), scratch.path("out"), storage);
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().message, files::ReadFile(scratch.path("missing.html")).error().message);
  EXPECT_TRUE(storage.empty());
}

}  // namespace
}  // namespace zarn::prepare

namespace zarn::prepare {
namespace {

using testing_support::LogCapture;
using testing_support::ScratchDirectory;

// The export path takes the page's lang only when it is a well-formed
// language tag; the lang itself is kept as written.
TEST(PrepareHtmlFile, ALangThatIsNoLanguageTagExportsUnderEn) {
  const std::pair<std::string, std::string> cases[] = {
      {"de-CH", "de-CH/index.html"}, {"../x", "en/index.html"}, {"a/b", "en/index.html"},
      {"en us", "en/index.html"},    {"", "en/index.html"},
  };
  for (const auto& [lang, exportPath] : cases) {
    SCOPED_TRACE(lang);
    ScratchDirectory scratch;
    LogCapture log;
    scratch.write("in/index.html",
                  "<html lang=\"" + lang + "\"><head><title>T</title></head><body></body></html>");
    types::PageDataStorage storage;
    ASSERT_TRUE(PrepareHtmlFile(scratch.path("in/index.html"), scratch.path("out"), storage));
    EXPECT_EQ(storage.at("index.html").Export, exportPath);
    EXPECT_EQ(storage.at("index.html").Lang, lang.empty() ? "en" : lang);
    const bool warned = exportPath == "en/index.html" && !lang.empty();
    EXPECT_EQ(log.linesStartingWith("WARN Language ").size(), warned ? 1u : 0u);
  }
}

// A page that starts with a byte order mark keeps its doctype and head,
// and a title with line breaks is written as a literal block that keeps
// them.
TEST(PrepareHtmlFile, ByteOrderMarkAndATitleWithLineBreaks) {
  ScratchDirectory scratch;
  LogCapture log;
  scratch.write("in/index.html",
                "\xEF\xBB\xBF<!DOCTYPE html><html><head><title>\n  My "
                "Page\n</title></head><body><p>x</p></body></html>");
  types::PageDataStorage storage;
  ASSERT_TRUE(PrepareHtmlFile(scratch.path("in/index.html"), scratch.path("out"), storage));
  const std::string page = scratch.read("out/index.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html><html")) << page;
  EXPECT_NE(page.find("<head><title data-replace=\"path:title\">"), std::string::npos) << page;
  auto written = types::WritePageDataStorage(storage);
  ASSERT_TRUE(written);
  EXPECT_NE(written->find("    title: |4\n\n          My Page\n    meta:"), std::string::npos) << *written;
  auto again = types::ReadPageDataStorage(*written);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, storage);
}

}  // namespace
}  // namespace zarn::prepare

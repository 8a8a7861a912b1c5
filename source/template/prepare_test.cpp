/*
 * Runs the handler and the single preparation steps on scratch directories and compares what they
 * leave behind. Most tests write an input tree and perhaps an earlier data file, run the handler,
 * and then check the error messages, the output files, the decoded data file and the captured log
 * lines. The later tests call the page functions directly, with a storage or entry of their own. A
 * log capture is set up before the run whose lines are checked, and data file contents are
 * compared through the storage reader and writer, so that the checks do not repeat the file
 * format.
 */
#include "source/template/prepare.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <ranges>
#include <string>
#include <vector>

#include "libraries/utilities/json/json.h"
#include "libraries/utilities/pool/pool.h"
#include "source/template/prepare-testing.h"
#include "source/template/steps.h"

namespace zarn::prepare {
namespace {

using testing_support::LogCapture;
using testing_support::ScratchDirectory;
using Lines = std::vector<std::string>;

// The page has no lang attribute, so its entry falls back to "en". Its title and text differ from
// those of the earlier data file below, so a check can tell merged content from old content.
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

// Each test gets a new fixture object, so the scratch directory starts without the files of other
// tests. Input, output and data file are all addressed below it.
class PrepareRunTest : public testing::Test {
 protected:
  // Runs the handler with the scratch directory's "in" and "out" unless
  // other paths are given; returns the error messages.
  Lines run(std::string input = {}, std::string dataFile = {}, bool tree = false) {
    // An empty input stands for the default "in", but an empty data file name is passed on as it
    // is and becomes "data.yaml" in the output directory. The output is "out" in each case.
    PrepareOptions options{input.empty() ? scratch_.path("in") : input, scratch_.path("out"), dataFile, tree};
    std::vector<Error> errors;
    // A translation block that is not JSON makes the run print to standard output. The capture
    // spans just the handler call and ends before anything else, since googletest allows one
    // standard output capture at a time.
    testing::internal::CaptureStdout();
    PrepareTemplate(options, errors);
    stdout_ = testing::internal::GetCapturedStdout();
    Lines messages;
    for (const Error& error : errors) messages.push_back(error.message);
    return messages;
  }

  // A data file that cannot be decoded marks the test as failed and gives an empty storage, so the
  // caller goes on without touching a missing value. ASSERT_TRUE would not compile here, because
  // it needs a function returning void.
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
      // Directories are listed as well as files. The extra 1 drops the slash: below "/t/out", the
      // path "/t/out/sub/index.html" becomes "sub/index.html". The walk's order is kept, so
      // expected lists must be written in that order, and a walk that fails leaves what it had
      // found so far.
      if (path != out) found.push_back(path.substr(out.size() + 1));
      return Ok();
    });
    return found;
  }

  ScratchDirectory scratch_;
  LogCapture log_;
  // Holds the standard output of the latest run only; the next call of run() replaces it.
  std::string stdout_;
};

TEST_F(PrepareRunTest, PreparesTheSiteIntoTemplatesAndADataFile) {
  EXPECT_EQ(run("testdata/site"), Lines{});
  // Upper-case extensions and other files are passed over, and pages land
  // directly in the output directory.
  EXPECT_EQ(outputFiles(), (Lines{"data.yaml", "guide.htm", "index.html"}));
  for (const char* name : {"index.html", "guide.htm", "data.yaml"}) {
    // A golden file that cannot be read is replaced by a text that does not match, so the test
    // fails with the file's name and goes on to the next one.
    EXPECT_EQ(scratch_.read(std::string("out/") + name),
              files::ReadFile(std::string("testdata/expected/") + name).value_or("<missing golden file>"))
        << name;
  }
  // The walk goes into docs before it reaches index.html. The pages are logged by their input
  // path, although the key and the template of the first are plain "guide.htm".
  EXPECT_EQ(log_.linesStartingWith("INFO Prepare "),
            (Lines{"INFO Prepare testdata/site/docs/guide.htm", "INFO Prepare testdata/site/index.html"}));
  EXPECT_EQ(log_.linesStartingWith("INFO Saved data file "),
            Lines{"INFO Saved data file " + scratch_.path("out/data.yaml")});
  // The summary is the last line of the run, and its nouns follow their counts: "1 image" but "2
  // anchors".
  EXPECT_EQ(log_.lines().back(),
            "INFO Prepared 2 pages: 15 texts, 1 image, 2 anchors, 2 translation blocks, 3 warnings");
  // The output directory held no data file before this run, so there was nothing to load and no
  // line says so.
  EXPECT_TRUE(log_.linesStartingWith("INFO Loaded").empty());
  // The expected text comes from the decoder itself, so this check survives a change in the
  // wording of its message. Comparing the whole output also shows that the run prints nothing else
  // there.
  EXPECT_EQ(stdout_, json::Decode("not json").error().message + "\n");
}

// Shows what a merge takes from which side: export, lang, title and texts come from the page, the
// modifications stay from the data file, a key unknown to the model is dropped, and the entry
// without a page is deleted.
TEST_F(PrepareRunTest, MergesAnEarlierDataFile) {
  scratch_.write("in/index.html", kSmallPage);
  scratch_.write("out/data.yaml", kEarlierDataFile);
  EXPECT_EQ(run(), Lines{});

  const types::PageDataStorage stored = storedData();
  // This has to be a fatal check, since at() below throws when the entry is missing.
  ASSERT_EQ(stored.size(), 1u);
  const types::PageData& entry = stored.at("index.html");
  EXPECT_EQ(entry.Export, "en/index.html");
  EXPECT_EQ(entry.Lang, "en");
  EXPECT_EQ(entry.Title, "New title");
  // The list is replaced, not extended: the record "Old" is gone. The id is made from the text,
  // "New text" giving "new-text".
  EXPECT_EQ(entry.Text, (std::vector<types::TextRecord>{{"New text", "new-text"}}));
  EXPECT_EQ(entry.Modifications, (types::Modifications{{".ad"}, {{"body", "<p>x</p>"}}, {}}));
  EXPECT_EQ(scratch_.read("out/data.yaml").find("unknown"), std::string::npos);
  EXPECT_EQ(log_.linesStartingWith("INFO Loaded data file "),
            (Lines{"INFO Loaded data file " + scratch_.path("out/data.yaml")}));
  EXPECT_EQ(log_.linesStartingWith("INFO Delete "), (Lines{"INFO Delete gone.html"}));
}

// The data file is written while the pages are taken, in its own order:
// whatever the walk's order (numbers, a directory tree, letters beyond
// ASCII, an earlier entry between the new ones and one for a page gone), it
// holds one entry per page, as the data file of these entries written at
// once, and no temporary file stays.
TEST(PrepareRun, TheDataFileWrittenWhileThePagesAreTakenIsTheFileWrittenAtOnce) {
  // The names are chosen so that different orders disagree: by bytes "p10.html" and "p100/x.html"
  // come before "p9.html", "Z.html" before "e.html", and "é.html" after everything else, as its
  // first byte is above the ASCII range.
  const std::vector<std::string> names = {"p10.html", "p9.html", "p1.html", "sub/p2.html", "sub/a.html",
                                          "Z.html",   "é.html",  "e.html",  "p100/x.html", "p11.html"};
  // With one job and with three, so that the result is shown not to depend on how many pages are
  // worked on at a time.
  for (const std::size_t jobs : {1, 3}) {
    // A new directory for each round; otherwise the second round would start from the data file
    // the first one wrote.
    ScratchDirectory scratch;
    LogCapture log;
    for (const std::string& name : names) {
      // The title repeats the name, and with the tree kept the name is also the page key. The loop
      // over the stored entries can therefore detect content filed under the wrong key by
      // comparing title and key.
      scratch.write("in/" + name, "<title>" + name + "</title><p>Text of " + name + "</p><a href=x>x</a>");
    }
    // The key "p5.html" sorts between "p11.html" and "p9.html" but has no page, so it must be left
    // out in the middle of the writing. "sub/a.html" has a page, so its old title must give way to
    // the new one.
    scratch.write("out/data.yaml",
                  "p5.html:\n    title: Gone\nsub/a.html:\n    title: Old\n    text:\n"
                  "        - text: Old\n          id: old\n");
    pool::SetJobsForTesting(jobs);
    std::vector<Error> errors;
    PrepareTemplate({scratch.path("in"), scratch.path("out"), "", true}, errors);
    // Set back right after the run and before the checks, so that the job count of this round does
    // not carry over to later tests.
    pool::SetJobsForTesting(1);
    EXPECT_TRUE(errors.empty()) << jobs;

    const std::string written = scratch.read("out/data.yaml");
    const types::PageDataStorage stored = types::ReadPageDataStorage(written).value();
    std::vector<std::string> keys;
    for (const auto& [key, entry] : stored) {
      keys.push_back(key);
      EXPECT_EQ(entry.Title, key) << key;
    }
    std::vector<std::string> expectedKeys = names;
    std::sort(expectedKeys.begin(), expectedKeys.end());
    EXPECT_EQ(keys, expectedKeys) << jobs;
    // Decoding the file and encoding it again must give the same bytes, which covers the order of
    // the entries as well as their form.
    EXPECT_EQ(written, types::WritePageDataStorage(stored).value()) << jobs;
    // A name starting with ".zarn-" is taken as a temporary file that the run should have renamed
    // or removed.
    for (const std::string& name : std::filesystem::directory_iterator(scratch.path("out")) |
                                       std::views::transform([](const auto& entry) {
                                         return entry.path().filename().string();
                                       })) {
      EXPECT_FALSE(name.starts_with(".zarn-")) << name;
    }
  }
}

TEST(PrepareRun, ADataFileThatCannotBeReadStopsTheRunAndStays) {
  struct Case {
    const char* name;
    bool directory;
    const char* content;
  };
  // One case fails in the YAML syntax, one is valid YAML of the wrong type for a title, and one
  // cannot be read as a file at all. The content of the last is not used.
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
      // Writing a file below "data.yaml" makes the data file's own path a directory, so that
      // opening it as a file fails.
      scratch.write("out/data.yaml/keep", "x");
    } else {
      scratch.write("out/data.yaml", c.content);
    }
    PrepareOptions options{scratch.path("in"), scratch.path("out"), ""};
    std::vector<Error> errors;
    PrepareTemplate(options, errors);

    ASSERT_EQ(errors.size(), 1u) << c.name;
    if (!c.directory) {
      // The reader's error must reach the caller unchanged, so it is produced a second time here
      // for comparison. For the directory only the number of errors is checked.
      EXPECT_EQ(errors[0].message, types::ReadPageDataStorage(c.content).error().message) << c.name;
      EXPECT_EQ(scratch.read("out/data.yaml"), c.content) << c.name;
    }
    EXPECT_FALSE(files::Exists(scratch.path("out/index.html"))) << c.name;
    // The exact count matters: besides loading, error and summary nothing is logged, so no page
    // was started. The "Loaded" line comes first even though the reading fails, and the summary is
    // printed with zeros.
    ASSERT_EQ(log.lines().size(), 3u) << c.name;
    EXPECT_EQ(log.lines()[0], "INFO Loaded data file " + dataFile) << c.name;
    EXPECT_EQ(log.lines()[1], "ERRO Error " + errors[0].message + " while reading data file " + dataFile)
        << c.name;
    EXPECT_EQ(log.lines()[2],
              "INFO Prepared 0 pages: 0 texts, 0 images, 0 anchors, 0 translation blocks, 0 warnings")
        << c.name;
  }
}

// The entries of pages that a stopped run did not reach, and of the page
// that failed, keep what the data file held for them. An input that cannot
// be walked stops the run before anything is written.
TEST(PrepareRun, AWalkThatStopsEarlyKeepsTheEntries) {
  // Pages are taken in the order a, b, c. With the failure at b.html, a.html is done, b.html is
  // the failing page, c.html is not reached, and gone.html has no page in the input.
  constexpr std::string_view kData =
      "a.html:\n    title: Old a\n    text:\n        - text: Old a\n          id: old-a\n"
      "b.html:\n    title: Old b\n    text:\n        - text: Old b\n          id: old-b\n"
      "    modifications:\n        remove:\n            - .b\n"
      "c.html:\n    title: Old c\n"
      "gone.html:\n    title: Gone\n";
  const types::PageDataStorage earlier = types::ReadPageDataStorage(kData).value();
  enum class Failure { LoadB, SaveB, MissingInput };
  // LoadB breaks the reading of b.html, SaveB the writing of its template, and MissingInput leaves
  // out the input directory altogether.
  for (const Failure failure : {Failure::LoadB, Failure::SaveB, Failure::MissingInput}) {
    ScratchDirectory scratch;
    LogCapture log;
    scratch.write("out/data.yaml", kData);
    if (failure != Failure::MissingInput) {
      scratch.write("in/a.html", "<title>New a</title><p>New text a</p>");
      scratch.write("in/c.html", "<title>New c</title>");
    }
    if (failure == Failure::LoadB) {
      // The link target does not exist. The walk still finds the name b.html, and the failure
      // comes only when the page is opened.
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
      // Four entries means that nothing was deleted, not even gone.html: a stopped run cannot know
      // which pages are really gone.
      ASSERT_EQ(stored.size(), 4u) << row;
      EXPECT_EQ(stored.at("a.html").Title, "New a") << row;
      EXPECT_EQ(stored.at("a.html").Text, (std::vector<types::TextRecord>{{"New text a", "new-text-a"}}))
          << row;
      // With SaveB the page was loaded and had a new title and text, yet its entry must equal the
      // earlier one in full, modifications included. A partly filled entry must not reach the data
      // file.
      for (const char* key : {"b.html", "c.html", "gone.html"})
        EXPECT_EQ(stored.at(key), earlier.at(key)) << key;
    }
    EXPECT_FALSE(files::Exists(scratch.path("out/c.html"))) << row;
    EXPECT_TRUE(log.linesStartingWith("INFO Delete").empty()) << row;
    // After a failing page the data file is still saved, to match the template of a.html. When the
    // input cannot be walked, it is not written at all.
    EXPECT_EQ(log.linesStartingWith("INFO Saved data file "),
              failure == Failure::MissingInput
                  ? Lines{}
                  : Lines{"INFO Saved data file " + scratch.path("out/data.yaml")})
        << row;
  }
}

TEST_F(PrepareRunTest, AnInputFileAlone) {
  scratch_.write("in/page.html", kSmallPage);
  scratch_.write("in/other.html", kSmallPage);
  // The input is the page itself, so its neighbour other.html must appear neither in the output
  // nor in the data file.
  EXPECT_EQ(run(scratch_.path("in/page.html")), Lines{});
  EXPECT_EQ(outputFiles(), (Lines{"data.yaml", "page.html"}));
  EXPECT_EQ(storedData().count("page.html"), 1u);
}

// An input that can be walked but holds no page counts as complete, so the entries are deleted and
// a warning is logged, with no error. This differs from an input that cannot be walked, which
// leaves the data file alone.
TEST_F(PrepareRunTest, AnInputWithoutPagesDeletesEveryEntry) {
  scratch_.write("in/notes.txt", "x");
  scratch_.write("out/data.yaml", "page10.html:\n    title: b\npage2.html:\n    title: a\n");
  EXPECT_EQ(run(), Lines{});
  EXPECT_TRUE(storedData().empty());
  // Deletions are reported in number order, 2 before 10, whereas a comparison by bytes would put
  // "page10.html" first.
  EXPECT_EQ(log_.linesStartingWith("INFO Delete "),
            (Lines{"INFO Delete page2.html", "INFO Delete page10.html"}));
  EXPECT_EQ(log_.linesStartingWith("WARN "), Lines{"WARN No page found in " + scratch_.path("in")});
}

TEST_F(PrepareRunTest, PagesWithOneNameInTwoDirectoriesNeedTheTree) {
  constexpr std::string_view kData = "index.html:\n    text:\n        - text: Old\n          id: old\n";
  scratch_.write("in/index.html", "<html lang=\"de\"><title>First</title><p>First page</p>");
  scratch_.write("in/sub/index.html", "<title>Second</title><p>Second page</p>");
  scratch_.write("out/data.yaml", kData);
  // Without the tree both pages get the key "index.html". The clash is found before any page is
  // prepared, so the data file keeps its bytes and no template appears.
  EXPECT_EQ(run(),
            (Lines{"pages " + scratch_.path("in/index.html") + " and " + scratch_.path("in/sub/index.html") +
                   " have the same page key index.html (-t keeps the directory tree)"}));
  EXPECT_EQ(outputFiles(), Lines{"data.yaml"});
  EXPECT_EQ(scratch_.read("out/data.yaml"), kData);

  // The same directories again, now with the tree, so the keys are "index.html" and
  // "sub/index.html". The untouched data file of the first run is merged, and its old text gives
  // way to the new one.
  EXPECT_EQ(run({}, {}, true), Lines{});
  EXPECT_EQ(outputFiles(), (Lines{"data.yaml", "index.html", "sub", "sub/index.html"}));
  const types::PageDataStorage stored = storedData();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored.at("index.html").Export, "de/index.html");
  EXPECT_EQ(stored.at("index.html").Text, (std::vector<types::TextRecord>{{"First page", "first-page"}}));
  EXPECT_EQ(stored.at("sub/index.html").Export, "en/sub/index.html");
  EXPECT_EQ(stored.at("sub/index.html").Title, "Second");
  // The directive names a path within the page's own entry, so it is the same for a page in a
  // subdirectory and does not contain the key.
  EXPECT_NE(scratch_.read("out/sub/index.html").find("<title data-replace=\"path:title\">Second</title>"),
            std::string::npos);
}

TEST(PageKeyOf, IsTheFileNameOrThePathBelowTheInput) {
  struct Case {
    const char* input;
    const char* path;
    const char* flat;
    const char* tree;
  };
  // Slashes at the end of the input, single or doubled, must not leave a slash at the start of the
  // key: "./site//" with "./site//b.html" gives "b.html". In the last row the input is the page,
  // nothing is left below it, and the file name is used in both modes.
  const Case cases[] = {
      {"site", "site/a/b.html", "b.html", "a/b.html"},
      {"site/", "site/a/b.html", "b.html", "a/b.html"},
      {"./site//", "./site//b.html", "b.html", "b.html"},
      {".", "./a/b.html", "b.html", "a/b.html"},
      {"site/page.html", "site/page.html", "page.html", "page.html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageKeyOf(c.input, c.path, false), c.flat) << c.path;
    EXPECT_EQ(PageKeyOf(c.input, c.path, true), c.tree) << c.path;
  }
}

TEST_F(PrepareRunTest, AnAbsoluteDataFileIsUsedAsItIs) {
  scratch_.write("in/index.html", kSmallPage);
  EXPECT_EQ(run({}, scratch_.path("elsewhere.yaml")), Lines{});
  EXPECT_TRUE(files::Exists(scratch_.path("elsewhere.yaml")));
  EXPECT_FALSE(files::Exists(scratch_.path("out/data.yaml")));
}

// The templates are replaced only together with the data file that names
// them.
TEST_F(PrepareRunTest, AMissingDataFileDirectoryIsAnErrorAndWritesNoTemplate) {
  scratch_.write("in/index.html", kSmallPage);
  scratch_.write("out/index.html", "the template of the last run");
  // The relative name is resolved inside "out", whose subdirectory "missing" does not exist. The
  // run does not create directories for the data file, so opening it fails.
  const Lines errors = run({}, "missing/data.yaml");
  EXPECT_EQ(errors, Lines{"open " + scratch_.path("out/missing/data.yaml") + ": no such file or directory"});
  EXPECT_EQ(scratch_.read("out/index.html"), "the template of the last run");
  // The old template is all that is left: no temporary file of a staged template and no new
  // directory remains.
  EXPECT_EQ(outputFiles(), Lines{"index.html"});
  EXPECT_TRUE(log_.linesStartingWith("INFO Saved data file").empty());
}

// A page file name that is not UTF-8 would become a key the data file cannot
// hold: the run writes nothing at all.
TEST_F(PrepareRunTest, APageFileNameThatIsNotUtf8IsRefused) {
  scratch_.write("in/a.html", kSmallPage);
  // The single byte \xe9 is not valid UTF-8, while \xc3\xa9 is the valid form of é. The hyphen
  // between them also ends the first escape, which would otherwise take further hex digits.
  scratch_.write("in/caf\xe9-\xc3\xa9.html", kSmallPage);
  scratch_.write("out/data.yaml", kEarlierDataFile);
  // In the message the bad byte is spelled out as the four characters \xe9 and the valid é stays
  // as it is, so the message itself is valid UTF-8. The good page a.html is not prepared either.
  EXPECT_EQ(run(),
            Lines{"page file name " + scratch_.path("in/caf\\xe9-\xc3\xa9.html") + " is not valid UTF-8"});
  EXPECT_EQ(outputFiles(), Lines{"data.yaml"});
  EXPECT_EQ(scratch_.read("out/data.yaml"), kEarlierDataFile);

  // With -t the directories below the input are part of the key.
  std::filesystem::remove(scratch_.path("in/caf\xe9-\xc3\xa9.html"));
  scratch_.write("in/d\xe9/b.html", kSmallPage);
  // Without the tree the key is just "b.html", so the odd directory name does no harm and the run
  // succeeds. With the tree the same directory becomes part of the key, and the page is refused.
  EXPECT_EQ(run({}, {}, false), Lines{});
  EXPECT_EQ(run({}, {}, true), Lines{"page file name " + scratch_.path("in/d\\xe9/b.html") + " is not valid UTF-8"});
}

// Names up to the file system's limit of 255 bytes save, as template and as
// data file.
TEST_F(PrepareRunTest, PagesAndDataFilesWithTheLongestNames) {
  // 250 letters and the five of ".html" make exactly 255 bytes. A temporary name formed by adding
  // anything to the final name would be too long, so this test guards how staged files are named.
  const std::string page = std::string(250, 'p') + ".html";
  const std::string dataFile = std::string(250, 'd') + ".yaml";
  scratch_.write("in/" + page, kSmallPage);
  EXPECT_EQ(run({}, dataFile), Lines{});
  EXPECT_EQ(outputFiles(), (Lines{dataFile, page}));
  auto stored = types::ReadPageDataStorage(scratch_.read("out/" + dataFile));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->count(page), 1u);
}

// Directories named on the command line are followed when they are links;
// a data file or template that is a link is written through it.
TEST_F(PrepareRunTest, LinkedInputOutputDataFileAndTemplate) {
  scratch_.write("site/index.html", kSmallPage);
  scratch_.write("real-out/data.yaml", kEarlierDataFile);
  scratch_.write("kept/index.html", "the linked template");
  scratch_.write("kept/data.yaml", kEarlierDataFile);
  // The output directory must exist before links can be placed in it. The link targets are
  // relative to the directory holding the link, hence "site" for "in" but "../kept/..." for those
  // inside "out".
  ASSERT_TRUE(files::MakeDirectories(scratch_.path("out"), 0755));
  ASSERT_EQ(::symlink("site", scratch_.path("in").c_str()), 0);
  ASSERT_EQ(::symlink("../kept/data.yaml", scratch_.path("out/data.yaml").c_str()), 0);
  ASSERT_EQ(::symlink("../kept/index.html", scratch_.path("out/index.html").c_str()), 0);
  EXPECT_EQ(run(), Lines{});
  // The page is logged under the path given by the caller, not under the directory the link leads
  // to.
  EXPECT_EQ(log_.linesStartingWith("INFO Prepare "),
            Lines{"INFO Prepare " + scratch_.path("in") + "/index.html"});
  EXPECT_EQ(outputFiles(), (Lines{"data.yaml", "index.html"}));
  for (const char* link : {"out/data.yaml", "out/index.html"}) {
    // lstat looks at the link itself, where stat would follow it. Renaming a new file over the
    // link would turn it into a regular file and fail here.
    struct stat info {};
    EXPECT_TRUE(::lstat(scratch_.path(link).c_str(), &info) == 0 && S_ISLNK(info.st_mode)) << link;
  }
  EXPECT_NE(scratch_.read("kept/index.html").find("data-replace"), std::string::npos);
  auto stored = types::ReadPageDataStorage(scratch_.read("kept/data.yaml"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->at("index.html").Modifications.Remove, Lines{".ad"});
  // No link leads to this data file, so it must keep its bytes.
  EXPECT_EQ(scratch_.read("real-out/data.yaml"), kEarlierDataFile);

  // A data file link that points to nothing is an error, and no template
  // is replaced.
  ASSERT_EQ(::unlink(scratch_.path("out/data.yaml").c_str()), 0);
  ASSERT_EQ(::symlink("../kept/gone.yaml", scratch_.path("out/data.yaml").c_str()), 0);
  const std::string before = scratch_.read("kept/index.html");
  // The data file fails while the template could have been written. As both are replaced together,
  // the linked template must keep its content, and the missing target must not be created.
  EXPECT_EQ(run(), Lines{"write " + scratch_.path("out/data.yaml") + ": dangling link"});
  EXPECT_EQ(scratch_.read("kept/index.html"), before);
  EXPECT_FALSE(files::Exists(scratch_.path("kept/gone.yaml")));
}

// While another run holds the data file, a run waits briefly and then
// fails without writing.
TEST_F(PrepareRunTest, ADataFileInUseByAnotherRun) {
  scratch_.write("in/index.html", kSmallPage);
  scratch_.write("out/data.yaml", kEarlierDataFile);
  // A waiting time of zero takes the lock at once or fails. The result must stay in scope until
  // the end of the test, as it holds the lock that the run below has to meet.
  auto other = files::LockFile(scratch_.path("out/data.yaml"), 0644, std::chrono::milliseconds(0));
  ASSERT_TRUE(other);
  EXPECT_EQ(run(), Lines{"data file " + scratch_.path("out/data.yaml") + " is in use by another run"});
  EXPECT_EQ(outputFiles(), Lines{"data.yaml"});
  EXPECT_EQ(scratch_.read("out/data.yaml"), kEarlierDataFile);
}

TEST(GetDataFile, RelativeNamesLiveInTheOutputDirectory) {
  struct Case {
    const char* dataFile;
    const char* output;
    const char* path;
  };
  // A joined path is tidied: "../d.yaml" in "out/x" becomes "out/d.yaml", and an empty output adds
  // no slash. An absolute name is returned byte for byte, its double slash included.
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
  // Texts without a key of their own take internal ids from a counter. Without the reset the
  // second preparation would go on counting, and its records would differ from the first.
  util::ResetInternalIdCounterForTesting();
  types::PageDataStorage second;
  ASSERT_EQ(PrepareHtmlFile(scratch.path("once/index.html"), scratch.path("twice"), second).value(),
            "index.html");
  testing::internal::GetCapturedStdout();
  // Both storages use the key "index.html", since the template keeps the page's file name, so they
  // can be compared as a whole.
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

// A title element in the body, with no title in the head, is the page's
// title: it keeps the title's directive and gives no text record.
TEST(PreparePage, ABodyTitleKeepsTheTitleDirective) {
  LogCapture log;
  testing_support::Page page("<body><p>Text</p><title>Body title</title></body>");
  types::PageData entry;
  preparePage(page.root(), entry);
  EXPECT_EQ(entry.Title, "Body title");
  // The text step must pass over the title even when it stands in the body, or "Body title" would
  // be a second record.
  EXPECT_EQ(entry.Text, (std::vector<types::TextRecord>{{"Text", "text"}}));
  EXPECT_EQ(page.render(html::Tag::Title), "<title data-replace=\"path:title\">Body title</title>");
}

// The pipeline finds the elements of the image, anchor, meta and
// translation steps in one walk; each step searching on its own must give
// the same page, entry and messages.
TEST(PreparePage, OneSearchFindsWhatEachStepWouldFind) {
  // The page mixes the cases where one shared walk could differ from separate searches: repeated
  // and late meta elements, a name in another case, an image inside a link, links within svg, math
  // and template, a link without attributes, and scripts with and without the wanted role.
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

  // Everything a preparation leaves behind: the changed page, the entry, the log lines and the
  // standard output.
  struct Outcome {
    std::string html;
    types::PageData entry;
    Lines lines;
    std::string out;
  };
  const auto prepare = [&](bool stepByStep) {
    // The source is parsed anew for each call, because the steps change the tree they work on.
    testing_support::Page page(source);
    LogCapture log;
    testing::internal::CaptureStdout();
    Outcome outcome;
    if (stepByStep) {
      // Log lines are compared in order, so these calls have to follow the order in which the
      // pipeline runs its steps. A step added to the pipeline needs its call here too.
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
  // The name is matched with its case, so "Description" is passed over, and of the two exact
  // matches the first one counts. These checks also keep the comparison above from passing on two
  // empty results.
  EXPECT_EQ(each.entry.Meta.at("description"), "first");
  EXPECT_FALSE(each.entry.Images.empty());
  EXPECT_GE(each.entry.Anchors.size(), 3u);
  // The count fits the two scripts with the role "translations", one of which does not hold JSON;
  // the script with the role "other" adds none.
  EXPECT_EQ(each.entry.Translations.size(), 2u);
}

TEST(PrepareHtmlFile, APageThatCannotBeLoadedLeavesTheStorageAlone) {
  ScratchDirectory scratch;
  types::PageDataStorage storage;
  const auto prepared = PrepareHtmlFile(scratch.path("missing.html"), scratch.path("out"), storage);
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().message, files::ReadFile(scratch.path("missing.html")).error().message);
  // The entry may be created only after the page has been loaded, or a failed load would leave an
  // empty entry under its key.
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
  // The lang becomes a directory name in the export path, so a value such as "../x" or "a/b" would
  // change where the path leads. The empty lang stands for a page that does not name its language.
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
    // A warning is due when the export fell back to "en" although the page named something: "a/b"
    // gives one, the empty lang and "de-CH" give none.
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
  // The three bytes before the doctype are the UTF-8 byte order mark. Taken as text, they would
  // open the body early and push the doctype and head out of place; the saved page must begin with
  // the doctype itself.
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
  // The 4 states the block's indentation relative to its parent: content starts at column 8, and
  // the other two of the ten spaces belong to the title. Without it a YAML reader would take all
  // ten as indentation and lose those two. The empty line is the title's leading line break.
  EXPECT_NE(written->find("    title: |4\n\n          My Page\n    meta:"), std::string::npos) << *written;
  auto again = types::ReadPageDataStorage(*written);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, storage);
}

}  // namespace
}  // namespace zarn::prepare

/*
 * Runs whole syncs on small file trees and compares the outcome with exact texts. A test writes
 * pages and a YAML specification, calls run or runFile, then reads the files back. An empty return
 * value means success, so a comparison with "" checks for it, and other texts are the complete
 * error message. Paths inside a specification count from site, where it lies, while the tests' own
 * reads and writes count from the directory above. Table tests use one directory for all their
 * rows, so each row first writes its files again.
 */
#include "source/html/sync.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/markup/html/selector/selector.h"
#include "libraries/utilities/files/files.h"
#include "libraries/utilities/log/log.h"
#include "source/html/fragments-testing.h"
#include "source/types/sync-specification.h"

namespace zarn::fragments {
namespace {

using testing::FileTree;
using testing::overlay;
using testing::withRoot;

// A page as the serializer writes it back.
std::string page(std::string_view body) {
  // The parser adds html, head and body around a bare element and the serializer writes them out.
  // A rewritten page therefore differs from an untouched one such as "<header>old</header>" even
  // where its header has the same text.
  return "<html><head></head><body>" + std::string(body) + "</body></html>";
}

class SyncTest : public testing::FragmentsTest {
 protected:
  // Runs the specification `yaml` from site/sync.yaml; returns the error
  // message, empty on success.
  std::string run(std::string_view yaml) {
    // Replaces the specification of an earlier call, so a test can run one per table row. The file
    // stays in site and shows up when a test compares the whole tree.
    write({{"site/sync.yaml", std::string(yaml)}});
    return runFile("site/sync.yaml");
  }
  // Checks the working directory before looking at the result, so failing runs are held to
  // restoring it as well as successful ones.
  std::string runFile(const std::string& specification) {
    Status synced = SyncHtml(specification);
    expectWorkingDirectoryRestored();
    return synced ? std::string() : synced.error().message;
  }
};

// The shared header over a directory of pages with their own language links,
// a nested directory, an excluded page, a .htm page and a text file, and a
// second entry with another source and its own destination selector.
TEST_F(SyncTest, SiteMatchesGoldenFiles) {
  copyTestdata("sync/site", "site");
  // Taken before the run because the sync rewrites pages in place. It supplies the expected
  // content of files that have no golden counterpart.
  const FileTree before = tree("site");
  ASSERT_EQ(runFile("site/sync.yaml"), "");
  const FileTree expected = tree(ZARN_SOURCE_DIR "/source/html/testdata/sync/expected");
  // Without this, a missing or empty golden directory would leave the comparison below with no
  // synced page to hold the result to.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(tree("site"), overlay(before, expected));
}

TEST_F(SyncTest, PathOrListForms) {
  // `path` is pasted into the YAML after "path: ", so each row brings its own syntax. The block
  // list starts with a line break and indents its items by eight spaces, deeper than the six of
  // the `path` key. `synced` names the files that must change; an empty list still expects a
  // successful run.
  const struct {
    const char* name;
    const char* path;
    std::vector<std::string> synced;
  } cases[] = {
      {"one text", "pages/a.html", {"a.html"}},
      {"list of one", "[pages/a.html]", {"a.html"}},
      {"list of two", "\n        - pages/a.html\n        - pages/b.html", {"a.html", "b.html"}},
      {"directory", "pages", {"a.html", "b.html"}},
      {"file named twice", "[pages/a.html, pages/a.html]", {"a.html"}},
      {"not an html file", "pages/c.htm", {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const FileTree pages = {{"a.html", "<header>old a</header>"},
                            {"b.html", "<header>old b</header>"},
                            {"c.htm", "<header>old c</header>"}};
    // Puts back the pages that the previous row rewrote; otherwise a row that syncs nothing could
    // pass or fail on old results.
    for (const auto& [name, content] : pages) write({{"site/pages/" + name, content}});
    write({{"site/shared.html", "<header>new</header>"}});
    ASSERT_EQ(run(std::string("sync:\n  - source: {selector: header, path: shared.html}\n"
                              "    destination:\n      path: ") +
                  row.path + "\n"),
              "");
    // Begins with all pages unsynced and replaces those the row names. For "directory", a.html and
    // b.html become page("<header>new</header>") while c.htm must still be exactly "<header>old
    // c</header>".
    FileTree expected = pages;
    for (const std::string& name : row.synced) expected[name] = page("<header>new</header>");
    EXPECT_EQ(tree("site/pages"), expected);
  }
}

// The source lies in the destination directory: it is rewritten like any
// other destination (its markup normalised) unless it is excluded.
TEST_F(SyncTest, SourceInsideDestinationDirectory) {
  // The two rows differ in the source file's bytes afterwards. As a destination it receives its
  // own header, gains the html, head and body tags and has <br> written as <br/>; when excluded it
  // keeps its text. The exclude path starts at the specification's directory, not at the
  // destination directory, hence "pages/shared.html".
  const struct {
    const char* name;
    const char* exclude;
    const char* source;
  } cases[] = {
      {"not excluded", "[]", "<html><head></head><body><header>new<br/></header></body></html>"},
      {"excluded", "[pages/shared.html]", "<header>new<br></header>"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    write({{"site/pages/shared.html", "<header>new<br></header>"},
           {"site/pages/a.html", "<header>old</header>"}});
    ASSERT_EQ(run(std::string("sync:\n  - source: {selector: header, path: pages/shared.html}\n"
                              "    destination: {path: pages, exclude: ") +
                  row.exclude + "}\n"),
              "");
    // a.html is the same in both rows: excluding the source as a destination does not stop it from
    // being read as the source.
    EXPECT_EQ(tree("site/pages"),
              (FileTree{{"a.html", page("<header>new<br/></header>")}, {"shared.html", row.source}}));
  }
}

TEST_F(SyncTest, TwoEntriesWithDifferentSources) {
  // Both pages hold a header and a footer, so an entry that reached the other entry's page would
  // show in the element expected to stay "a" or "b".
  write({{"site/header.html", "<header>new header</header>"},
         {"site/footer.html", "<footer>new footer</footer>"},
         {"site/a.html", "<header>a</header><footer>a</footer>"},
         {"site/b.html", "<header>b</header><footer>b</footer>"}});
  ASSERT_EQ(run("sync:\n"
                "  - source: {selector: header, path: header.html}\n"
                "    destination: {path: a.html}\n"
                "  - source: {selector: footer, path: footer.html}\n"
                "    destination: {path: b.html}\n"),
            "");
  EXPECT_EQ(read("site/a.html"), page("<header>new header</header><footer>a</footer>"));
  EXPECT_EQ(read("site/b.html"), page("<header>b</header><footer>new footer</footer>"));
}

// Destinations are grouped by source file: each entry applies to the
// destinations of every entry with the same source.
TEST_F(SyncTest, TwoEntriesWithOneSourceApplyToTheDestinationsOfBoth) {
  write({{"site/shared.html", "<header>new header</header><footer>new footer</footer>"},
         {"site/a.html", "<header>a</header><footer>a</footer>"},
         {"site/b.html", "<header>b</header><footer>b</footer>"}});
  ASSERT_EQ(run("sync:\n"
                "  - source: {selector: header, path: shared.html}\n"
                "    destination: {path: a.html}\n"
                "  - source: {selector: footer, path: shared.html}\n"
                "    destination: {path: b.html}\n"),
            "");
  // The header entry names only a.html and the footer entry only b.html. One expected text for
  // both pages is what proves the grouping.
  const std::string both = page("<header>new header</header><footer>new footer</footer>");
  EXPECT_EQ(read("site/a.html"), both);
  EXPECT_EQ(read("site/b.html"), both);
}

// The shared header has a .lang element of its own, "theirs", so the result shows which side won.
// In the first row the copy brings in "new", "theirs" and "x", then the kept "mine" takes the
// place of "theirs"; the text "old" is lost because it lies outside the kept element. In the third
// row .lang is not kept, so "theirs" stays.
TEST_F(SyncTest, KeptElements) {
  const struct {
    const char* name;
    const char* keep;
    const char* destination;
    const char* expected;
  } cases[] = {
      {"kept inside the target", "[.lang]", "<header>old<p class=\"lang\">mine</p></header>",
       "<header>new<p class=\"lang\">mine</p><p>x</p></header>"},
      // Every match after the copy takes the first element found before it.
      {"first of several", "[.lang]",
       "<header>old<p class=\"lang\">one</p></header><p class=\"lang\">two</p>",
       "<header>new<p class=\"lang\">one</p><p>x</p></header><p class=\"lang\">one</p>"},
      {"kept outside the target", "[footer]", "<header>old</header><footer>mine</footer>",
       "<header>new<p class=\"lang\">theirs</p><p>x</p></header><footer>mine</footer>"},
      {"two keep selectors", "[.lang, footer]",
       "<header><p class=\"lang\">mine</p></header><footer>mine</footer>",
       "<header>new<p class=\"lang\">mine</p><p>x</p></header><footer>mine</footer>"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    write({{"site/shared.html", "<header>new<p class=\"lang\">theirs</p><p>x</p></header>"},
           {"site/a.html", row.destination}});
    ASSERT_EQ(run(std::string("sync:\n  - source: {selector: header, path: shared.html}\n"
                              "    destination: {path: a.html, keep: ") +
                  row.keep + "}\n"),
              "");
    EXPECT_EQ(read("site/a.html"), page(row.expected));
  }
}

// Keep selectors that match nested elements: each kept copy is taken from
// the destination's element as it was, not from one already rewritten.
TEST_F(SyncTest, NestedKeepMatchesCopyTheOriginalElement) {
  // Once the header is copied, div matches four elements: div#k, the two nested divs now in its
  // header, and the div after it. The kept div#k encloses the synced header, so its copy holds the
  // new content and not "old". Copying from an element already rewritten would put a div#k inside
  // another div#k.
  write({{"site/shared.html", "<header><div>s<div>t</div></div></header>"},
         {"site/a.html", "<div id=\"k\"><header>old</header></div><div>after</div>"}});
  ASSERT_EQ(run("sync:\n  - source: {selector: header, path: shared.html}\n"
                "    destination: {path: a.html, keep: [div]}\n"),
            "");
  const std::string kept = "<div id=\"k\"><header><div>s<div>t</div></div></header></div>";
  EXPECT_EQ(read("site/a.html"), page(kept + kept));
}

// Selectors do not see a template's contents, but the copy takes the
// template whole.
TEST_F(SyncTest, TemplatesAreCopiedWhole) {
  // The header in the destination's template comes first in document order. It would be the one
  // replaced if selectors looked into templates.
  write({{"site/shared.html", "<header><template><p class=\"t\">row</p></template></header>"},
         {"site/a.html", "<template><header>inert</header></template><header>old</header>"}});
  ASSERT_EQ(run("sync:\n  - source: {selector: header, path: shared.html}\n"
                "    destination: {path: a.html}\n"),
            "");
  // page() does not fit here, since the parser puts a template that precedes the body's content
  // into the head.
  EXPECT_EQ(read("site/a.html"),
            "<html><head><template><header>inert</header></template></head>"
            "<body><header><template><p class=\"t\">row</p></template></header></body></html>");
}

// A failing run leaves every file as it was, also the destinations that an
// earlier entry or file had already changed in memory.
TEST_F(SyncTest, FailuresWriteNothing) {
  // a.html has a nav.lang and b.html has none, so keeping nav.lang succeeds on the first page and
  // fails on the second, after the first was changed in memory.
  const FileTree files = {
      {"site/shared.html", "<header>new<nav class=\"lang\">x</nav></header><footer>f</footer>"},
      {"site/pages/a.html", "<header>old a<nav class=\"lang\">a</nav></header>"},
      {"site/pages/b.html", "<header>old b</header>"},
  };
  // Asks the selector layer for its own message, so the table does not repeat its wording. A
  // selector that unexpectedly compiles yields "compiles: ...", which no error of the run equals,
  // and the row fails.
  auto compileError = [](std::string_view selector) {
    auto compiled = css::Selector::Compile(selector);
    return compiled ? std::string("compiles: ") + std::string(selector) : compiled.error().message;
  };
  // The same idea for YAML errors: the decoder supplies the expected text, and "decodes" marks
  // input that was wrongly accepted.
  auto decodeError = [](std::string_view yaml) {
    auto decoded = types::ReadSyncSpecification(yaml);
    return decoded ? std::string("decodes") : decoded.error().message;
  };
  const std::string entry = "sync:\n  - source: {selector: header, path: shared.html}\n";
  // {root} stands for the test directory, known only at run time. "Keep lost by the copy" differs
  // from the first row: nav.lang exists in a.html beforehand, but the footer copied over the
  // header has none, so the look-up after the copy fails with the other message. In "second entry
  // fails" the first entry's destination is the second entry's source.
  const struct {
    std::string name;
    std::string yaml;
    std::string expected;
  } cases[] = {
      {"keep not found in the second file", entry + "    destination: {path: pages, keep: [nav.lang]}\n",
       "keep node not found: nav.lang"},
      {"destination selector matches nothing", entry + "    destination: {path: pages, selector: main}\n",
       "could not find selector main in {root}/site/pages/a.html"},
      {"source selector matches nothing",
       "sync:\n  - source: {selector: aside, path: shared.html}\n    destination: {path: pages}\n",
       "could not find selector aside in {root}/site/shared.html"},
      {"keep lost by the copy",
       "sync:\n  - source: {selector: footer, path: shared.html}\n"
       "    destination: {path: pages/a.html, selector: header, keep: [nav.lang]}\n",
       "could not find selector nav.lang in {root}/site/pages/a.html"},
      {"second entry fails",
       entry + "    destination: {path: pages/a.html}\n" +
           "  - source: {selector: header, path: pages/a.html}\n    destination: {path: pages/b.html, "
           "selector: p}\n",
       "could not find selector p in {root}/site/pages/b.html"},
      {"missing source",
       "sync:\n  - source: {selector: header, path: gone.html}\n    destination: {path: pages}\n",
       "open {root}/site/gone.html: no such file or directory"},
      {"missing destination", entry + "    destination: {path: [pages/a.html, pages/gone]}\n",
       "stat {root}/site/pages/gone: no such file or directory"},
      {"bad source selector", "sync:\n  - source: {selector: 'header[', path: shared.html}\n",
       compileError("header[")},
      {"bad keep selector", entry + "    destination: {path: pages, keep: ['nav >']}\n",
       compileError("nav >")},
      {"bad yaml", "sync: [", decodeError("sync: [")},
      {"path neither text nor list", entry + "    destination: {path: {a: b}}\n",
       decodeError(entry + "    destination: {path: {a: b}}\n")},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Restores the inputs, so files damaged by one row cannot make the following rows fail too.
    write(files);
    const std::string message = run(row.yaml);
    EXPECT_EQ(message, withRoot(row.expected, root_));
    FileTree expected = files;
    // run has written the specification into the tree being compared, so the expectation must
    // include it.
    expected["site/sync.yaml"] = row.yaml;
    // Compares the whole directory and not just the pages, so a leftover temporary file would fail
    // the row as well.
    EXPECT_EQ(tree("."), expected);
  }
}

// An entry without destination files never uses its destination or keep
// selectors, so they cannot fail the run.
// It is worth a warning.
TEST_F(SyncTest, SelectorsOfAnEntryWithoutDestinationsAreNotUsed) {
  // The only file in pages ends in .htm, so the directory yields no destination. The selectors
  // 'p[' and '[' in the specification do not compile and would fail the run if they were used.
  write({{"site/shared.html", "<header>new</header>"}, {"site/pages/notes.htm", "<header>old</header>"}});
  std::vector<std::string> log;
  log::CaptureForTesting(&log);
  // EXPECT instead of ASSERT, because an early return would skip the end of the capture, and the
  // pointer handed over above would outlive the vector.
  EXPECT_EQ(run("sync:\n  - source: {selector: header, path: shared.html}\n"
                "    destination: {path: pages, selector: 'p[', keep: ['[']}\n"),
            "");
  log::CaptureForTesting(nullptr);
  // The complete log is compared, so an additional line about the unused selectors would fail too.
  // It also fixes the plural forms: "0 destination files" but "1 entry, 1 warning".
  EXPECT_EQ(log, (std::vector<std::string>{"WARN No destination file found for " + root_ + "/site/shared.html",
                                           "INFO Synced 0 destination files from 1 entry, 1 warning"}));
  EXPECT_EQ(read("site/pages/notes.htm"), "<header>old</header>");
}

// A destination directory named in the specification is walked also when
// it is a link. Inside it a link to a file is a destination like a file,
// and the file it points to is rewritten while the link stays; a link to a
// directory is not entered.
TEST_F(SyncTest, LinkedDestinations) {
  write({{"site/shared.html", "<header>new</header>"},
         {"site/real/a.html", "<header>old a</header>"},
         {"site/elsewhere/b.html", "<header>old b</header>"},
         {"site/other/c.html", "<header>old c</header>"}});
  ASSERT_EQ(::symlink("real", "site/pages"), 0);
  // A relative link target resolves from the directory that holds the link, here site/real, hence
  // the "../".
  ASSERT_EQ(::symlink("../elsewhere/b.html", "site/real/b.html"), 0);
  ASSERT_EQ(::symlink("../other", "site/real/other"), 0);
  EXPECT_EQ(run("sync:\n  - source: {selector: header, path: shared.html}\n    destination: {path: pages}\n"),
            "");
  EXPECT_EQ(read("site/real/a.html"), page("<header>new</header>"));
  EXPECT_EQ(read("site/elsewhere/b.html"), page("<header>new</header>"));
  // c.html can be reached from pages only through the directory link, so its old text shows that
  // the link was not followed.
  EXPECT_EQ(read("site/other/c.html"), "<header>old c</header>");
  // Renaming a temporary file over a link would replace the link with a plain file, which the
  // content checks above could miss.
  for (const char* link : {"site/pages", "site/real/b.html", "site/real/other"}) {
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
  }
}

TEST_F(SyncTest, MissingSpecificationIsReadFromTheWorkingDirectory) {
  // The message repeats the path as passed in, relative, whereas errors about files named inside a
  // specification show absolute paths.
  EXPECT_EQ(runFile("site/none.yaml"), "open site/none.yaml: no such file or directory");
}

// Covers YAML with nothing but a comment and a `sync` key without a value. The page keeps its bare
// markup, so it was not even rewritten unchanged.
TEST_F(SyncTest, EmptySpecificationDoesNothing) {
  write({{"site/a.html", "<header>old</header>"}});
  EXPECT_EQ(run("# nothing to do\n"), "");
  EXPECT_EQ(run("sync:\n"), "");
  EXPECT_EQ(read("site/a.html"), "<header>old</header>");
}

}  // namespace
}  // namespace zarn::fragments

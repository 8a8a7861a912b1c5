/*
 * Runs the whole generate command against small sites written to a scratch directory, and compares
 * the written pages, the returned errors and the captured log lines with exact texts. A test
 * writes templates and data files with relative paths, calls run() with the three directories, and
 * reads the results back. The fixture holds the state around this: the working directory, the
 * umask and the log capture, which are set before each test and put back after it. Log lines
 * collect over several runs within one test, so a test that checks them again clears them first.
 */
#include "source/html/generate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "libraries/utilities/files/files.h"
#include "libraries/utilities/log/log.h"

namespace zarn::generate {
namespace {

// A prepared page as template preparation writes it.
constexpr std::string_view kTemplate =
    "<!DOCTYPE html><html data-attributes=\"lang path:lang\"><head><meta charset=\"utf-8\"/>"
    "<title data-replace=\"path:title\">Willkommen</title>"
    "<meta name=\"description\" content=\"Start\" data-attributes=\"content path:meta.description\"/></head>"
    "<body><h1><span data-zarn-reference=\"welcome\" "
    "data-replace-self=\"path:text.welcome.text\">Willkommen</span>"
    "</h1><p><img src=\"logo.png\" alt=\"Logo\" data-attributes=\"src path:images.logo.source, alt "
    "path:images.logo.alt\"/> <a href=\"more.html\" data-attributes=\"href path:anchors.more.href, title "
    "path:anchors.more.title\"><span data-replace-self=\"path:text.more.text\">Mehr</span></a></p>"
    "<script type=\"application/json\" "
    "data-replace=\"path:translations.words.content\"></script></body></html>";

// Builds a data file with one entry, index.html, that supplies the paths kTemplate asks for. The
// language is part of the export path, so files for two languages do not collide. The values go
// into the YAML unquoted, so callers must pass texts that are valid plain scalars. The
// translations list b before a on purpose: the page must show them sorted.
std::string dataFile(std::string_view lang, std::string_view title, std::string_view welcome,
                     std::string_view more) {
  std::string yaml =
      "index.html:\n    export: " + std::string(lang) + "/index.html\n    lang: " + std::string(lang) +
      "\n    title: " + std::string(title) + "\n    meta:\n        description: Start " + std::string(lang) +
      "\n    images:\n        - id: logo\n          source: logo-" + std::string(lang) +
      ".png\n          alt: Logo\n          title: \"\"\n"
      "    anchors:\n        - id: more\n          href: more-" +
      std::string(lang) + ".html\n          hreflang: " + std::string(lang) +
      "\n          title: " + std::string(more) + "\n    text:\n        - text: " + std::string(welcome) +
      "\n          id: welcome\n"
      "        - text: " +
      std::string(more) +
      "\n          id: more\n"
      "    translations:\n        - id: words\n          type: application/json\n"
      "          translations:\n              b: \"<x>\"\n              a: 1\n";
  return yaml;
}

// The page that kTemplate and dataFile should give together. Title and texts are inserted as they
// are, so the caller passes them already escaped, such as "Welcome &amp; hello" for "Welcome &
// hello". The directive attributes are gone, the text spans are replaced by their content, and the
// JSON block has its angle brackets written as unicode escapes.
std::string expectedPage(std::string_view lang, std::string_view title, std::string_view welcome,
                         std::string_view more) {
  const std::string l(lang);
  return "<!DOCTYPE html><html lang=\"" + l + "\"><head><meta charset=\"utf-8\"/><title>" +
         std::string(title) + "</title><meta name=\"description\" content=\"Start " + l +
         "\"/></head><body><h1>" + std::string(welcome) + "</h1><p><img src=\"logo-" + l +
         ".png\" alt=\"Logo\"/> <a href=\"more-" + l + ".html\" title=\"" + std::string(more) + "\">" +
         std::string(more) +
         "</a></p><script "
         "type=\"application/json\">{\"a\":1,\"b\":\"\\u003cx\\u003e\"}</script></body></html>";
}

// Every test runs in a scratch directory of its own, so paths in messages
// are short and relative.
class GenerateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zarn-generate-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    scratch_ = pattern;
    // From here on relative paths such as "site/" and "out" mean directories inside the scratch
    // directory.
    guard_ = std::make_unique<files::WorkingDirectoryGuard>(scratch_);
    // A fixed umask makes the permission checks independent of the environment the tests are
    // started from.
    oldMask_ = ::umask(022);
    log::CaptureForTesting(&logged_);
  }
  // Undoes SetUp in reverse. The guard is released before its directory is removed, and the log
  // capture ends while logged_ still exists.
  void TearDown() override {
    log::CaptureForTesting(nullptr);
    ::umask(oldMask_);
    guard_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }

  // ASSERT macros need a function that returns void. A failure here leaves only this helper, not
  // the calling test, which runs on with the failure recorded.
  static void write(const std::string& path, std::string_view content) {
    ASSERT_TRUE(files::MakeDirectories(files::DirOf(path), 0755));
    ASSERT_TRUE(files::WriteFile(path, content, 0644));
  }
  // A file that cannot be read gives a text no page has, so a comparison fails with the path in
  // its message. Tests can also expect that text to show that a page was not written.
  static std::string read(const std::string& path) {
    auto content = files::ReadFile(path);
    return content ? *content : "missing: " + path;
  }
  // Runs the command and returns the error messages alone, so a test can compare them as a list.
  // An empty list means that the run succeeded.
  std::vector<std::string> run(const GenerateOptions& options) {
    std::vector<Error> errors;
    GenerateHTML(options, errors);
    std::vector<std::string> messages;
    for (const Error& error : errors) messages.push_back(error.Message());
    return messages;
  }

  void checkTwoDataFiles();

  std::string scratch_;
  // Held by pointer so that SetUp can create it once the directory exists and TearDown can end it
  // before the directory goes.
  std::unique_ptr<files::WorkingDirectoryGuard> guard_;
  mode_t oldMask_ = 0;
  std::vector<std::string> logged_;
};

using Messages = std::vector<std::string>;

// The same whether the second data file is kept from the check or read
// again in its turn.
TEST_F(GenerateTest, TwoDataFilesInOneRun) {
  // With 64 MiB both small files are kept from the check. With 0 only the first, de.yaml, is kept,
  // and en.yaml is read again in its turn.
  for (const std::size_t kept : {std::size_t{64} << 20, std::size_t{0}}) {
    SCOPED_TRACE(kept);
    logged_.clear();
    // Without this the second round could pass on pages left by the first.
    std::filesystem::remove_all("out");
    SetKeptDataFileBytesForTesting(kept);
    checkTwoDataFiles();
  }
  // The limit is not part of the fixture, so it is set back by hand for the tests that follow.
  SetKeptDataFileBytesForTesting(std::size_t{64} << 20);
}

// One round of the test above. It rewrites its inputs and expects the same pages and the same log
// lines, whichever way the second data file was obtained.
void GenerateTest::checkTwoDataFiles() {
  write("site/index.html", kTemplate);
  write("data/de.yaml", dataFile("de", "Willkommen", "Willkommen!", "Mehr"));
  write("data/en.yaml", dataFile("en", "Welcome", "Welcome & hello", "More <b>"));

  EXPECT_EQ(run({"site/", "out", "data"}), Messages{});
  EXPECT_EQ(read("out/de/index.html"), expectedPage("de", "Willkommen", "Willkommen!", "Mehr"));
  EXPECT_EQ(read("out/en/index.html"),
            expectedPage("en", "Welcome", "Welcome &amp; hello", "More &lt;b&gt;"));
  // The log lines of one page in order, with LANG standing for the language. The template is named
  // first, the modifications follow, and the write comes last.
  const Messages perPage = {"Generating with template site/index.html",
                            "Generating LANG/index.html with template site/index.html",
                            "Modifications for LANG/index.html",
                            "No remove modifications set for LANG/index.html",
                            "No add modifications set for LANG/index.html",
                            "No set attribute modifications set for LANG/index.html",
                            "Writing out/LANG/index.html"};
  Messages expected;
  for (const char* lang : {"de", "en"}) {
    // Taken by value because the placeholder is replaced in the copy, and perPage is needed again
    // for the next language. The first line holds no LANG and stays as it is.
    for (std::string line : perPage) {
      if (auto at = line.find("LANG"); at != std::string::npos) line.replace(at, 4, lang);
      expected.push_back("INFO " + line);
    }
  }
  expected.push_back("INFO Generated 2 pages from 2 data files, 0 warnings");
  EXPECT_EQ(logged_, expected);
}

// Both directories hold an index.html, and its text shows which one was used. The parser completes
// the bare fragments, hence the html, head and body elements in the results.
TEST_F(GenerateTest, TemplateDirectoryFollowsTheTrailingSlash) {
  write("site/index.html", "<p>site</p>");
  write("index.html", "<p>parent</p>");
  write("data/pages.yaml", "index.html:\n    export: index.html\n    title: T\n");

  EXPECT_EQ(run({"site/", "with-slash", "data"}), Messages{});
  EXPECT_EQ(read("with-slash/index.html"), "<html><head></head><body><p>site</p></body></html>");
  // "site" has no directory part, so the template comes from the working directory, the parent of
  // site.
  EXPECT_EQ(run({"site", "without-slash", "data"}), Messages{});
  EXPECT_EQ(read("without-slash/index.html"), "<html><head></head><body><p>parent</p></body></html>");
}

// Only the exact, lower case ".yaml" counts: one.yml and two.YAML are passed over without an
// error. The third file shows that the walk goes down into nested directories.
TEST_F(GenerateTest, DataFilesAreFoundByTheirExactExtension) {
  write("site/a.html", "<p>a</p>");
  write("site/b.html", "<p>b</p>");
  write("site/c.html", "<p>c</p>");
  write("data/one.yml", "a.html:\n    export: a.html\n    title: T\n");
  write("data/two.YAML", "b.html:\n    export: b.html\n    title: T\n");
  write("data/sub/deeper/three.yaml", "c.html:\n    export: c.html\n    title: T\n");

  EXPECT_EQ(run({"site/", "out", "data"}), Messages{});
  EXPECT_FALSE(files::Exists("out/a.html"));
  EXPECT_FALSE(files::Exists("out/b.html"));
  EXPECT_EQ(read("out/c.html"), "<html><head></head><body><p>c</p></body></html>");
}

// Templates and data file share one directory here. The walk takes pages.yaml and passes over
// a.html because of its extension.
TEST_F(GenerateTest, WithoutDataFilesOptionTheInputIsWalked) {
  write("site/a.html", "<p>a</p>");
  write("site/pages.yaml", "a.html:\n    export: a.html\n    title: T\n");
  EXPECT_EQ(run({"site/", "out", ""}), Messages{});
  EXPECT_TRUE(files::Exists("out/a.html"));
}

// A data-files directory named on the command line is walked also when it
// is a link; inside it a link to a data file is a data file. A generated
// page whose path is a link is written through it. A walk that finds no
// data file warns.
TEST_F(GenerateTest, LinkedDataFilesAndPages) {
  write("site/a.html", "<p>a</p>");
  write("site/b.html", "<p>b</p>");
  write("real/a.yaml", "a.html:\n    export: a.html\n    title: T\n");
  write("elsewhere/b.yaml", "b.html:\n    export: b.html\n    title: T\n");
  write("pages/b.html", "old b");
  ASSERT_EQ(::symlink("real", "data"), 0);
  // A relative link target is resolved from the directory of the link. From real/ this leads to
  // elsewhere/b.yaml, and the link in out/ below leads to pages/b.html in the same way.
  ASSERT_EQ(::symlink("../elsewhere/b.yaml", "real/b.yaml"), 0);
  ASSERT_TRUE(files::MakeDirectories("out", 0755));
  ASSERT_EQ(::symlink("../pages/b.html", "out/b.html"), 0);
  EXPECT_EQ(run({"site/", "out", "data"}), Messages{});
  EXPECT_EQ(read("out/a.html"), "<html><head></head><body><p>a</p></body></html>");
  // The link has to survive while the file behind it gets the new content. Replacing the link
  // itself with a regular file would fail here.
  EXPECT_TRUE(std::filesystem::is_symlink("out/b.html"));
  EXPECT_EQ(read("pages/b.html"), "<html><head></head><body><p>b</p></body></html>");

  logged_.clear();
  write("empty/notes.txt", "x");
  // A directory without data files is no error: the run returns no message and counts the warning
  // in its summary.
  EXPECT_EQ(run({"site/", "out", "empty"}), Messages{});
  EXPECT_EQ(logged_, (Messages{"WARN No data file found in empty",
                               "INFO Generated 0 pages from 0 data files, 1 warning"}));
}

// A missing title does not stop the page. The warning is the second line, right after the one that
// names the template.
TEST_F(GenerateTest, PageWithoutTitleWarnsAndGenerates) {
  write("site/a.html", "<p>a</p>");
  write("data/pages.yaml", "a.html:\n    export: a.html\n");
  EXPECT_EQ(run({"site/", "out", "data"}), Messages{});
  ASSERT_GE(logged_.size(), 2u);
  EXPECT_EQ(logged_[1], "WARN No title set for site/a.html");
  EXPECT_TRUE(files::Exists("out/a.html"));
}

// The umask of 022 from SetUp takes no bit from 0755 or 0644, so the modes show up unchanged. The
// directory in between, out/de, must have the same mode as the last one.
TEST_F(GenerateTest, ExportDirectoriesAndPermissions) {
  write("site/a.html", "<p>a</p>");
  write("data/pages.yaml", "a.html:\n    export: de/docs/a.html\n    title: T\n");
  EXPECT_EQ(run({"site/", "out", "data"}), Messages{});
  struct stat info {};
  ASSERT_EQ(::stat("out/de/docs", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat("out/de", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat("out/de/docs/a.html", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// Without an export there is nothing to join to the output option, so that option names the file.
// Its missing parent directory, single, is created.
TEST_F(GenerateTest, EmptyExportIsTheOutputPathItself) {
  write("site/a.html", "<p>a</p>");
  write("data/pages.yaml", "a.html:\n    title: T\n");
  EXPECT_EQ(run({"site/", "single/page.html", "data"}), Messages{});
  EXPECT_EQ(read("single/page.html"), "<html><head></head><body><p>a</p></body></html>");
}

// The exports "" and "a.html" differ, so the check before the first write finds nothing to refuse.
// 1.yaml comes first in path order and is to be written to out itself, which is a directory. That
// failure ends the run before 2.yaml gets its turn.
TEST_F(GenerateTest, FailureEndsTheCommand) {
  write("site/a.html", "<p>a</p>");
  write("data/1.yaml", "a.html:\n    title: T\n");
  write("data/2.yaml", "a.html:\n    export: a.html\n    title: T\n");
  ASSERT_TRUE(files::MakeDirectories("out", 0755));

  EXPECT_EQ(run({"site/", "out", "data"}), Messages{"open out: is a directory"});
  ASSERT_GE(logged_.size(), 2u);
  EXPECT_EQ(logged_[logged_.size() - 2], "ERRO Error open out: is a directory while writing out");
  // The summary counts both data files, since both were read and checked, although no page was
  // written.
  EXPECT_EQ(logged_.back(), "INFO Generated 0 pages from 2 data files, 0 warnings");
  EXPECT_FALSE(files::Exists("out/a.html"));
}

// A template is not looked for during the check of the data files, so the failure comes up only
// when the page is generated. The error is both logged with the template's name and returned, and
// the summary still follows.
TEST_F(GenerateTest, MissingTemplateIsLoggedAndReturned) {
  write("data/pages.yaml", "gone.html:\n    export: gone.html\n    title: T\n");
  EXPECT_EQ(run({"site/", "out", "data"}), Messages{"open site/gone.html: no such file or directory"});
  EXPECT_EQ(logged_, (Messages{
                         "INFO Generating with template site/gone.html",
                         "INFO Generating gone.html with template site/gone.html",
                         "ERRO Error open site/gone.html: no such file or directory while generating "
                         "site/gone.html",
                         "INFO Generated 0 pages from 1 data file, 0 warnings",
                     }));

  // Without its final slash, -i site names the templates in the directory
  // above: when the template is in site itself, the warning says how to
  // get there.
  write("site/gone.html", "<p>here</p>");
  logged_.clear();
  // Now the template is looked up as gone.html in the working directory, while the existing one
  // lies in site. The run fails as before, but a fifth log line is added between the error and the
  // summary.
  EXPECT_EQ(run({"site", "out", "data"}), Messages{"open gone.html: no such file or directory"});
  ASSERT_EQ(logged_.size(), 5u);
  EXPECT_EQ(logged_[3],
            "WARN Template gone.html does not exist, but site/gone.html does: templates are looked up in the "
            "directory that holds -i site; write -i site/ to look them up in site itself");
}

// A data file that cannot be read is returned with the reader's message and
// logged with its name; nothing is generated, not even from the data files
// before it.
TEST_F(GenerateTest, UnreadableInputsAreReturned) {
  // When the walk cannot start, the error is returned, and the log holds nothing but the summary.
  EXPECT_EQ(run({"site/", "out", "nothing"}), Messages{"stat nothing: no such file or directory"});
  EXPECT_EQ(logged_, Messages{"INFO Generated 0 pages from 0 data files, 0 warnings"});
  logged_.clear();
  write("site/a.html", "<p>a</p>");
  // a.yaml is valid and comes before bad.yaml in path order, so it would be generated first if the
  // files were not all read beforehand.
  write("data/a.yaml", "a.html:\n    export: a.html\n    title: T\n");
  write("data/bad.yaml", "a.html: [\n");
  const Messages errors = run({"site/", "out", "data"});
  ASSERT_EQ(errors.size(), 1u);
  // The expected text comes from the reader itself, so the test does not depend on how the YAML
  // message is worded.
  EXPECT_EQ(errors[0], types::ReadPageDataStorage("a.html: [\n").error().Message());
  EXPECT_EQ(logged_, (Messages{"ERRO Error " + errors[0] + " while reading data file data/bad.yaml",
                               "INFO Generated 0 pages from 0 data files, 0 warnings"}));
  // Not even the output directory is created when the check fails.
  EXPECT_FALSE(files::Exists("out"));
}

// Missing data is a warning and no error. The image keeps its source and the span stays with its
// text, but the directive attributes are removed from both.
TEST_F(GenerateTest, MissingDataLeavesTemplateContent) {
  write("site/a.html",
        "<p><img src=\"x.png\" data-attributes=\"src path:images.unknown.source\"/>"
        "<span data-replace-self=\"path:text.unknown.text\">kept</span></p>");
  write("data/pages.yaml", "a.html:\n    export: a.html\n    title: T\n");
  EXPECT_EQ(run({"site/", "out", "data"}), Messages{});
  EXPECT_EQ(read("out/a.html"),
            "<html><head></head><body><p><img src=\"x.png\"/><span>kept</span></p></body></html>");
  // The common end of both warnings: it names the page, its data file and its template, which is
  // enough to find the entry.
  const std::string where = " not found in the data of page a.html of data/pages.yaml (template site/a.html)";
  Messages warnings;
  // Picks out the warnings about paths, so the test does not depend on the other log lines of the
  // page.
  for (const std::string& line : logged_) {
    if (line.starts_with("WARN Path ")) warnings.push_back(line);
  }
  EXPECT_EQ(warnings,
            (Messages{"WARN Path images.unknown.source" + where, "WARN Path text.unknown.text" + where}));
  EXPECT_EQ(logged_.back(), "INFO Generated 1 page from 1 data file, 2 warnings");
}

// Three cases of JSON output: a block without translations gives null, an empty mapping gives {},
// and a nested one keeps its numbers, booleans and null. Keys come out sorted, a before z, and the
// ampersand is written as a unicode escape.
TEST_F(GenerateTest, TranslationBlocksAsJson) {
  write("site/a.html",
        "<div><script data-replace=\"path:translations.none.content\"></script>"
        "<script data-replace=\"path:translations.empty.content\"></script>"
        "<script data-replace=\"path:translations.nested.content\"></script></div>");
  write("data/pages.yaml",
        "a.html:\n    export: a.html\n    title: T\n    translations:\n"
        "        - id: none\n          type: t\n"
        "        - id: empty\n          type: t\n          translations: {}\n"
        "        - id: nested\n          type: t\n          translations:\n"
        "              z: [1, 2.5, true, null]\n              a: {q: \"&\"}\n");
  EXPECT_EQ(run({"site/", "out", "data"}), Messages{});
  EXPECT_EQ(read("out/a.html"),
            "<html><head></head><body><div><script>null</script><script>{}</script>"
            "<script>{\"a\":{\"q\":\"\\u0026\"},\"z\":[1,2.5,true,null]}</script></div></body></html>");
}

// A nested mapping whose keys are not all texts has no JSON form: the page
// fails, naming the block and the page's template, and is not written.
TEST_F(GenerateTest, TranslationsThatJsonCannotHoldFailNamingPageAndBlock) {
  // A number, a truth value next to a text, and null as keys. One key that is not a text is enough
  // to make the mapping fail.
  for (const std::string_view keys : {"{1: a}", "{true: a, b: c}", "{~: a}"}) {
    SCOPED_TRACE(keys);
    write("site/a.html", "<div><script data-replace=\"path:translations.words.content\"></script></div>");
    write("data/pages.yaml",
          "a.html:\n    export: a.html\n    title: T\n    translations:\n        - id: words\n"
          "          translations:\n              top: " +
              std::string(keys) + "\n");
    EXPECT_EQ(
        run({"site/", "out", "data"}),
        Messages{"translations words of site/a.html: json: unsupported type map[interface {}]interface {}"});
    // read() returns this text when the file does not exist, so it shows that the failed page left
    // nothing behind.
    EXPECT_EQ(read("out/a.html"), "missing: out/a.html");
  }
}

// Of records that share an id the last one of the list fills the dataset,
// whatever the order of the ids around them; the others stay reachable.
TEST_F(GenerateTest, RecordsSharingAnIdLeaveTheLast) {
  write("site/a.html",
        "<p><a href=\"#\" data-attributes=\"href path:anchors.b.href, title path:anchors.a.title\">"
        "<span data-replace-self=\"path:text.b.text\">t</span></a>"
        "<img src=\"-\" data-attributes=\"src path:images.b.source, alt path:images.a.alt\"/>"
        "<span data-replace-self=\"path:text.z.text\">t</span><span data-replace-self=\"path:text.a.text\">"
        "t</span></p>");
  // The repeated id b comes in different positions: around another record for images, side by side
  // for anchors, and spread among z and a for text. The expected page takes last.png, last.html
  // and "last" for b, while the records for a and z are still found.
  write("data/pages.yaml",
        "a.html:\n    export: a.html\n    title: T\n"
        "    images:\n"
        "        - {id: b, source: first.png, alt: \"\", title: \"\"}\n"
        "        - {id: a, source: a.png, alt: A, title: \"\"}\n"
        "        - {id: b, source: last.png, alt: \"\", title: \"\"}\n"
        "    anchors:\n"
        "        - {id: b, href: first.html, hreflang: \"\", title: \"\"}\n"
        "        - {id: b, href: last.html, hreflang: \"\", title: \"\"}\n"
        "        - {id: a, href: a.html, hreflang: \"\", title: Anchor}\n"
        "    text:\n"
        "        - {text: first, id: b}\n"
        "        - {text: zed, id: z}\n"
        "        - {text: middle, id: b}\n"
        "        - {text: ay, id: a}\n"
        "        - {text: last, id: b}\n");
  EXPECT_EQ(run({"site/", "out", "data"}), Messages{});
  EXPECT_EQ(read("out/a.html"),
            "<html><head></head><body><p><a href=\"last.html\" title=\"Anchor\">last</a>"
            "<img src=\"last.png\" alt=\"A\"/>zeday</p></body></html>");
}

// Data files come from translators and elsewhere: their page keys and export
// paths must not reach outside the template and output directories.
TEST_F(GenerateTest, PathsFromDataFilesStayInside) {
  // One data file and the single message that it must cause.
  struct Case {
    const char* yaml;
    std::string error;
  };
  const std::string notInside = " is not a path inside the template directory";
  // Exports fail when they are absolute or climb out: de/../../escape.html goes down one level and
  // up two. Page keys are stricter. They fail on an empty, "." or ".." segment wherever it stands,
  // so sub//a.html and sub/ are refused too. The last entry has a key but no value.
  const std::vector<Case> cases = {
      {"a.html:\n    export: /tmp/zarn-escape.html\n",
       "export /tmp/zarn-escape.html of page a.html leaves the output directory"},
      {"a.html:\n    export: ../escape.html\n",
       "export ../escape.html of page a.html leaves the output directory"},
      {"a.html:\n    export: de/../../escape.html\n",
       "export de/../../escape.html of page a.html leaves the output directory"},
      {"../a.html:\n    export: a.html\n", "page key ../a.html" + notInside},
      {"sub/../../a.html:\n    export: a.html\n", "page key sub/../../a.html" + notInside},
      {"/tmp/a.html:\n    export: a.html\n", "page key /tmp/a.html" + notInside},
      {"sub//a.html:\n    export: a.html\n", "page key sub//a.html" + notInside},
      {"sub/:\n    export: a.html\n", "page key sub/" + notInside},
      {"\".\":\n    export: a.html\n", "page key ." + notInside},
      {"\"..\":\n    export: a.html\n", "page key .." + notInside},
      {"a.html:\n", "page a.html has no content"},
  };
  write("site/a.html", "<p>a</p>");
  // This file really exists outside the template directory. The key ../a.html is therefore refused
  // for its form and not because its template is missing.
  write("a.html", "<p>outside</p>");
  for (const Case& c : cases) {
    write("data/pages.yaml", c.yaml);
    EXPECT_EQ(run({"site/", "out", "data"}), Messages{c.error}) << c.yaml;
  }
  EXPECT_FALSE(files::Exists("escape.html"));
  EXPECT_FALSE(files::Exists("/tmp/zarn-escape.html"));
  // Checked after all cases: none of the refused data files got as far as creating the output
  // directory.
  EXPECT_FALSE(files::Exists("out"));

  // A relative path inside the template directory names a template there.
  write("site/sub/a.html", "<p>sub</p>");
  // The counterpart to the refused cases: subdirectories are allowed in both the key and the
  // export.
  write("data/pages.yaml", "sub/a.html:\n    export: de/sub/a.html\n    title: T\n");
  EXPECT_EQ(run({"site/", "out", "data"}), Messages{});
  EXPECT_EQ(read("out/de/sub/a.html"), "<html><head></head><body><p>sub</p></body></html>");
}

}  // namespace
}  // namespace zarn::generate

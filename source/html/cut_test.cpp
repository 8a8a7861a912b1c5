#include "source/html/cut.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "libraries/markup/html/selector/selector.h"
#include "libraries/utilities/files/files.h"
#include "source/html/fragments-testing.h"
#include "source/types/snippets-specification.h"

namespace zarn::fragments {
namespace {

using testing::FileTree;
using testing::overlay;
using testing::withRoot;

class CutTest : public testing::FragmentsTest {
 protected:
  // Runs the specification `yaml` from site/snippets.yaml; returns the error
  // message, empty on success.
  std::string run(std::string_view yaml) {
    write({{"site/snippets.yaml", std::string(yaml)}});
    return runFile("site/snippets.yaml");
  }
  std::string runFile(const std::string& specification) {
    Status cut = CutHtml(specification);
    expectWorkingDirectoryRestored();
    return cut ? std::string() : cut.error().message;
  }
};

// Three snippets from one page: replacements (emptied, plain text, head
// elements first, a selector without matches), attributes replacing an
// existing one, and a snippet of the same element that sees none of the
// changes made for the first. Each file holds exactly the one element.
TEST_F(CutTest, SiteMatchesGoldenFiles) {
  copyTestdata("cut/site", "site");
  const FileTree before = tree("site");
  ASSERT_EQ(runFile("site/snippets.yaml"), "");
  const FileTree expected = tree(ZARN_SOURCE_DIR "/source/html/testdata/cut/expected");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(tree("site"), overlay(before, expected));
}

TEST_F(CutTest, Replacements) {
  const struct {
    const char* name;
    const char* content;
    const char* expected;
  } cases[] = {
      {"plain text", "'new'", "<div>new<span>keep</span>new</div>"},
      {"empty content removes", "''", "<div><span>keep</span></div>"},
      {"head elements at the start", "'<title>T</title><p>para</p>'",
       "<div><title>T</title><p>para</p><span>keep</span><title>T</title><p>para</p></div>"},
      {"table parts outside a table leave their text", "'<tr><td>cell</td></tr>'",
       "<div>cell<span>keep</span>cell</div>"},
      {"several nodes", "'<b>a</b> &amp; <i>b</i>'",
       "<div><b>a</b> &amp; <i>b</i><span>keep</span><b>a</b> &amp; <i>b</i></div>"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    write({{"site/page.html",
            "<div><p class=\"x\">old</p><span>keep</span><p class=\"x\">old <b>2</b></p></div>"}});
    ASSERT_EQ(run(std::string("snippet:\n  - {selector: div, source: page.html, destination: out.html,\n"
                              "     replacement: [{selector: .x, content: ") +
                  row.content + "}]}\n"),
              "");
    EXPECT_EQ(read("site/out.html"), row.expected);
  }
}

// Matches are all found before the first is replaced, and later
// replacements and every attribute see the content put in by earlier ones.
TEST_F(CutTest, ChangesApplyInOrderOnTheWholeCopy) {
  write({{"site/page.html",
          "<head><title>t</title></head><section><p class=\"a\">one</p><p class=\"a\">two</p></section>"}});
  ASSERT_EQ(run("snippet:\n"
                "  - selector: section\n"
                "    source: page.html\n"
                "    destination: out.html\n"
                "    replacement:\n"
                "      - {selector: .a, content: '<p class=\"a\">again</p>'}\n"
                "      - {selector: p, content: '<em class=\"b\">x</em>'}\n"
                "      - {selector: title, content: 'T'}\n"
                "    attribute:\n"
                "      - {selector: em, name: id, value: first}\n"
                "      - {selector: '#first', name: class, value: c}\n"
                "      - {selector: title, name: lang, value: de}\n"),
            "");
  EXPECT_EQ(read("site/out.html"),
            "<section><em id=\"first\" class=\"c\">x</em><em id=\"first\" class=\"c\">x</em></section>");
}

// Snippet files replace their files only when every snippet is cut: a
// failing snippet leaves every destination as it was, also those of the
// snippets before it. No directory is created for a snippet file.
TEST_F(CutTest, FailuresWriteNoSnippet) {
  const FileTree files = {
      {"site/page.html", "<nav>n</nav><footer>f</footer>"},
      {"site/out/old.html", "<p>old</p>"},
  };
  auto compileError = [](std::string_view selector) {
    auto compiled = css::Selector::Compile(selector);
    return compiled ? std::string("compiles: ") + std::string(selector) : compiled.error().message;
  };
  const std::string first = "snippet:\n  - {selector: nav, source: page.html, destination: out/nav.html}\n";
  const struct {
    std::string name;
    std::string yaml;
    std::string expected;
  } cases[] = {
      {"snippet selector matches nothing",
       first + "  - {selector: aside, source: page.html, destination: out/old.html}\n",
       "could not find selector aside in {root}/site/page.html"},
      {"bad replacement selector",
       first + "  - {selector: nav, source: page.html, destination: out/old.html,\n"
               "     replacement: [{selector: 'a[', content: x}]}\n",
       compileError("a[")},
      {"bad attribute selector",
       first + "  - {selector: nav, source: page.html, destination: out/old.html,\n"
               "     attribute: [{selector: '>', name: a, value: b}]}\n",
       compileError(">")},
      {"missing destination directory",
       first + "  - {selector: footer, source: page.html, destination: gone/footer.html}\n"
               "  - {selector: nav, source: page.html, destination: out/last.html}\n",
       "open {root}/site/gone/footer.html: no such file or directory"},
      // Every source is loaded before the first snippet is cut.
      {"missing source", first + "  - {selector: nav, source: gone.html, destination: out/old.html}\n",
       "open {root}/site/gone.html: no such file or directory"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::error_code ignored;
    std::filesystem::remove_all("site", ignored);
    write(files);
    EXPECT_EQ(run(row.yaml), withRoot(row.expected, root_));
    FileTree expected = files;
    expected["site/snippets.yaml"] = row.yaml;
    EXPECT_EQ(tree("."), expected);
  }
}

TEST_F(CutTest, SpecificationErrors) {
  auto decodeError = [](std::string_view yaml) {
    auto decoded = types::ReadSnippetsSpecification(yaml);
    return decoded ? std::string("decodes") : decoded.error().message;
  };
  EXPECT_EQ(runFile("site/none.yaml"), "open site/none.yaml: no such file or directory");
  const std::string wrongShape = "snippet:\n  - {selector: [a], source: page.html}\n";
  EXPECT_EQ(run(wrongShape), decodeError(wrongShape));
  EXPECT_EQ(run("snippet: {"), decodeError("snippet: {"));
  EXPECT_EQ(run("unknown: 1\n"), "");
}

}  // namespace
}  // namespace zarn::fragments

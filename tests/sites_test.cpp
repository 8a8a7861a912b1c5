// Sites as users have them: pages in directories, content that is not to be
// translated, and the mistakes that must not cost a user's files. The built
// zarn is run on small sites in a scratch directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "libraries/markup/html/node/node.h"
#include "libraries/markup/html/parser/parser.h"
#include "tests/run-zarn.h"

namespace zarn::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Whether `text` is valid UTF-8 (no stray continuation bytes, no character
// cut short, no overlong forms or surrogates).
bool isUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t code = 0;
    if (byte < 0x80) {
      ++at;
      continue;
    } else if ((byte & 0xE0) == 0xC0) {
      length = 2;
      code = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3;
      code = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4;
      code = byte & 0x07;
    } else {
      return false;
    }
    if (at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

class SitesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(scratch_.path().empty()); }

  std::string path(const std::string& relative) const { return scratch_.path() + "/" + relative; }

  void write(const std::string& relative, std::string_view content) const {
    const fs::path target = path(relative);
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << content;
  }

  std::string read(const std::string& relative) const { return readWhole(path(relative)); }
  bool exists(const std::string& relative) const { return fs::exists(path(relative)); }

  // Runs zarn in the scratch directory; `err_` keeps its log lines without
  // their time stamps ("INFO Prepare in/index.html").
  RunResult run(const std::vector<std::string>& args) {
    RunResult result = RunZarn(ZARN_BINARY, args, scratch_.path());
    EXPECT_TRUE(isUtf8(result.err)) << "standard error is not UTF-8";
    err_.clear();
    std::size_t start = 0;
    while (start < result.err.size()) {
      std::size_t end = result.err.find('\n', start);
      if (end == std::string::npos) end = result.err.size();
      const std::string line = result.err.substr(start, end - start);
      err_.push_back(line.size() > 20 ? line.substr(20) : line);  // "YYYY/MM/DD HH:MM:SS "
      start = end + 1;
    }
    return result;
  }

  Lines logged(std::string_view prefix) const {
    Lines found;
    for (const std::string& line : err_) {
      if (line.starts_with(prefix)) found.push_back(line);
    }
    return found;
  }

  // The files below `relative`, as paths relative to it.
  std::set<std::string> filesBelow(const std::string& relative) const {
    std::set<std::string> found;
    if (!exists(relative)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(path(relative))) {
      if (entry.is_regular_file()) found.insert(fs::relative(entry.path(), path(relative)).string());
    }
    return found;
  }

  // Standard output of a run that failed with `message`.
  static std::string errorLine(const std::string& message) { return versionLine() + message + "\n"; }
  static std::string versionLine() {
    const std::string version = ZARN_EXPECTED_VERSION;
    return "Version: " + (version.empty() ? "-/-" : version) + "\n";
  }

  ScratchDirectory scratch_;
  Lines err_;
};

constexpr std::string_view kIndex =
    "<!DOCTYPE html><html lang=\"en\"><head><title>Home</title>"
    "<link rel=\"stylesheet\" href=\"style.css\"></head>"
    "<body><a href=\"guide/index.html\">Guide</a></body></html>";
constexpr std::string_view kGuide =
    "<!DOCTYPE html><html lang=\"en\"><head><title>Guide</title>"
    "<link rel=\"stylesheet\" href=\"../style.css\"></head>"
    "<body><p>Read on</p><a href=\"../index.html\" title=\"Back home\">Home</a></body></html>";

// Four index.html pages used to become one entry and one template, the
// last one's; now prepare refuses, and -t keeps the tree, so relative links
// between the pages still work in every language.
TEST_F(SitesTest, ATreeOfPagesKeepsItsPathsInEveryLanguage) {
  write("site/index.html", kIndex);
  write("site/guide/index.html", kGuide);
  write("site/style.css", "p {}");

  RunResult result = run({"template", "prepare", "-i", "site", "-o", "templates"});
  EXPECT_EQ(result.out, errorLine("pages site/guide/index.html and site/index.html have the same page key "
                                  "index.html (-t keeps the directory tree)"));
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(exists("templates"));

  result = run({"template", "prepare", "-t", "-i", "site", "-o", "templates"});
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(filesBelow("templates"), (std::set<std::string>{"data.yaml", "guide/index.html", "index.html"}));
  const std::string data = read("templates/data.yaml");
  EXPECT_NE(data.find("guide/index.html:\n    export: en/guide/index.html\n"), std::string::npos) << data;
  EXPECT_NE(data.find("index.html:\n    export: en/index.html\n"), std::string::npos) << data;
  EXPECT_EQ(err_.back(),
            "INFO Prepared 2 pages: 3 texts, 0 images, 2 anchors, 0 translation blocks, 0 warnings");

  std::string german = data;
  for (std::size_t at = 0; (at = german.find("export: en/", at)) != std::string::npos;) {
    german.replace(at, 11, "export: de/");
  }
  write("data/en.yaml", data);
  write("data/de.yaml", german);
  result = run({"html", "generate", "-i", "templates/", "-o", "out", "-d", "data"});
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(filesBelow("out"), (std::set<std::string>{"de/guide/index.html", "de/index.html",
                                                      "en/guide/index.html", "en/index.html"}));
  EXPECT_EQ(err_.back(), "INFO Generated 4 pages from 2 data files, 0 warnings");
  for (const char* lang : {"de", "en"}) {
    const std::string guide = read(std::string("out/") + lang + "/guide/index.html");
    EXPECT_NE(guide.find("<link rel=\"stylesheet\" href=\"../style.css\"/>"), std::string::npos) << guide;
    // Only the attributes a link has are set again: no empty hreflang.
    EXPECT_NE(guide.find("href=\"../index.html\" title=\"Back home\">Home</a>"), std::string::npos) << guide;
    EXPECT_EQ(guide.find("hreflang"), std::string::npos) << guide;
  }
}

// An unchanged data file gives the page back: links keep exactly the
// attributes they had (set again in the order href, title, hreflang).
TEST_F(SitesTest, LinksKeepTheirOwnAttributes) {
  write("site/a.html",
        "<html><head></head><body><a href=\"b.html\">B</a> <a hreflang=\"de\" href=\"de/b.html\">B</a> "
        "<a title=\"T\">Only a title</a> <a name=\"top\"></a></body></html>");
  ASSERT_EQ(run({"template", "prepare", "-i", "site", "-o", "templates"}).status, 0);
  ASSERT_EQ(run({"html", "generate", "-i", "templates/", "-o", "out", "-d", "templates"}).status, 0);
  const std::string page = read("out/en/a.html");
  const std::string::size_type body = page.find("<body>");
  ASSERT_NE(body, std::string::npos) << page;
  std::string anchors;
  for (std::size_t at = page.find("<a ", body); at != std::string::npos; at = page.find("<a ", at + 1)) {
    std::string tag = page.substr(at, page.find('>', at) - at + 1);
    const std::size_t reference = tag.find(" data-zarn-reference=");
    if (reference != std::string::npos) tag.erase(reference, tag.find('"', reference + 22) - reference + 1);
    anchors += tag;
  }
  EXPECT_EQ(anchors,
            "<a href=\"b.html\"><a href=\"de/b.html\" hreflang=\"de\"><a title=\"T\"><a name=\"top\">");
}

// translate="no" and the class notranslate keep code out of the data file,
// so translating the link "next" leaves next(it) in the code alone.
TEST_F(SitesTest, UntranslatableContentStaysAsItIs) {
  write("site/a.html",
        "<html><head><title>Code</title></head><body>"
        "<pre class=\"highlight notranslate\"><span>next</span>(it)</pre>"
        "<p translate=\"no\">zarn <em>html generate</em> <span translate=\"yes\">runs</span></p>"
        "<a href=\"b.html\">next</a></body></html>");
  ASSERT_EQ(run({"template", "prepare", "-i", "site", "-o", "templates"}).status, 0);
  std::string data = read("templates/data.yaml");
  EXPECT_NE(data.find("    text:\n        - text: runs\n          id: runs\n        - text: next\n"
                      "          id: next\n    translations"),
            std::string::npos)
      << data;
  data.replace(data.find("- text: next"), 12, "- text: weiter");
  write("data/de.yaml", data);
  ASSERT_EQ(run({"html", "generate", "-i", "templates/", "-o", "out", "-d", "data"}).status, 0);
  const std::string page = read("out/en/a.html");
  EXPECT_NE(
      page.find("<pre class=\"highlight notranslate\"><span>next</span>(it)</pre>"
                "<p translate=\"no\">zarn <em>html generate</em> <span translate=\"yes\">runs</span></p>"),
      std::string::npos)
      << page;
  EXPECT_NE(page.find(">weiter</a>"), std::string::npos) << page;
}

// Templates written over the pages they come from would destroy the site:
// prepare refuses however the paths are written, and writes nothing.
TEST_F(SitesTest, PrepareNeverWritesOverItsInputPages) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after "template prepare"
    std::string error;
    const char* directory = "";  // where zarn runs, below the scratch directory
  };
  const Case cases[] = {
      {"output is the input",
       {"-i", "site", "-o", "site"},
       "template site/a.html would overwrite the input page site/a.html"},
      {"output written differently",
       {"-i", "site/", "-o", "./site//"},
       "template site/a.html would overwrite the input page site/a.html"},
      {"output missing, input is the working directory",
       {"-i", "."},
       "template a.html would overwrite the input page ./a.html",
       "site"},
      {"output through a link",
       {"-i", "site", "-o", "link"},
       "template link/a.html would overwrite the input page site/a.html"},
      {"tree pages",
       {"-t", "-i", "site", "-o", "site"},
       "template site/sub/b.html would overwrite the input page site/sub/b.html"},
      {"data file over a page",
       {"-i", "site", "-o", "out", "-d", "../site/a.html"},
       "data file site/a.html would overwrite the input page site/a.html"},
  };
  constexpr std::string_view kPage = "<html><head><title>A</title></head><body><p>Text</p></body></html>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path("site"));
    fs::remove_all(path("out"));
    fs::remove(path("link"));
    write("site/a.html", kPage);
    write("site/sub/b.html", kPage);
    ASSERT_EQ(::symlink("site", path("link").c_str()), 0);
    std::vector<std::string> args = {"template", "prepare"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = RunZarn(ZARN_BINARY, args, path(c.directory));
    EXPECT_NE(result.out.find(c.error + "\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read("site/a.html"), kPage);
    EXPECT_EQ(read("site/sub/b.html"), kPage);
    EXPECT_EQ(filesBelow("site"), (std::set<std::string>{"a.html", "sub/b.html"}));
    EXPECT_FALSE(exists("out"));
  }
}

// Two entries that export one path would overwrite each other: generate
// stops before the first page is written.
TEST_F(SitesTest, GenerateRefusesTwoEntriesForOneOutputFile) {
  write("templates/a.html", "<p data-replace=\"path:title\">x</p>");
  write("templates/b.html", "<p data-replace=\"path:title\">x</p>");
  struct Case {
    const char* name;
    std::map<std::string, std::string> dataFiles;
    std::string error;
  };
  const Case cases[] = {
      {"a copy of a data file",
       {{"de.yaml", "a.html:\n    export: de/a.html\n    title: A\n"},
        {"de.yaml.bak.yaml", "a.html:\n    export: de/a.html\n    title: A\n"}},
       "pages a.html of data/de.yaml and a.html of data/de.yaml.bak.yaml export the same path de/a.html"},
      {"a translation still naming the other language",
       {{"de.yaml", "a.html:\n    export: de/a.html\n    title: A\n"},
        {"fr.yaml", "a.html:\n    export: de//a.html\n    title: A\n"}},
       "pages a.html of data/de.yaml and a.html of data/fr.yaml export the same path de/a.html"},
      {"two pages of one data file",
       {{"en.yaml",
         "a.html:\n    export: en/a.html\n    title: A\nb.html:\n    export: en/./a.html\n"
         "    title: B\n"}},
       "pages a.html of data/en.yaml and b.html of data/en.yaml export the same path en/a.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path("data"));
    for (const auto& [name, content] : c.dataFiles) write("data/" + name, content);
    const RunResult result = run({"html", "generate", "-i", "templates/", "-o", "out", "-d", "data"});
    EXPECT_EQ(result.out, errorLine(c.error));
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(exists("out"));
  }
}

// What generate says about data files and templates it cannot use.
TEST_F(SitesTest, GenerateNamesWhatIsWrong) {
  write("site/a.html", "<p><span data-replace-self=\"path:text.gone.text\">Source text</span></p>");
  write("data/a.yaml", "a.html:\n    export: de/a.html\n    title: A\n");

  // A text id missing from a translated data file: the output is as the
  // template has it, and a warning names the page, template and path.
  RunResult result = run({"html", "generate", "-i", "site/", "-o", "out", "-d", "data"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read("out/de/a.html"), "<html><head></head><body><p><span>Source text</span></p></body></html>");
  EXPECT_EQ(logged("WARN"),
            Lines{"WARN Path text.gone.text not found in the data of page a.html of data/a.yaml (template "
                  "site/a.html)"});
  EXPECT_EQ(err_.back(), "INFO Generated 1 page from 1 data file, 1 warning");

  // -i without its final slash looks in the parent directory; the warning
  // tells how to mean the directory itself.
  result = run({"html", "generate", "-i", "site", "-o", "out2", "-d", "data"});
  EXPECT_EQ(result.out, errorLine("open a.html: no such file or directory"));
  EXPECT_EQ(logged("WARN Template"),
            Lines{"WARN Template a.html does not exist, but site/a.html does: templates are looked up in the "
                  "directory that holds -i site; write -i site/ to look them up in site itself"});

  // A data file with bad YAML: the reader's message as the error, and a log
  // line that names the file.
  write("data/b.yaml", "b.html: [\n");
  result = run({"html", "generate", "-i", "site/", "-o", "out3", "-d", "data"});
  EXPECT_EQ(result.status, 1);
  ASSERT_EQ(logged("ERRO").size(), 1u);
  ASSERT_TRUE(result.out.starts_with(versionLine()) && result.out.ends_with("\n"));
  const std::string message =
      result.out.substr(versionLine().size(), result.out.size() - versionLine().size() - 1);
  EXPECT_EQ(logged("ERRO"), Lines{"ERRO Error " + message + " while reading data file data/b.yaml"});
  EXPECT_FALSE(exists("out3"));
}

// A failed prepare does not claim to have saved the data file; log lines
// are cut at a character boundary, so standard error stays UTF-8.
TEST_F(SitesTest, PrepareLogsOnlyWhatHappened) {
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";  // ä€😀
  // Prefixes of 2, 3 and 4 bytes put the 100th byte inside a character of
  // each length.
  write("site/a.html", "<html><head><title>A</title></head><body><p>ab" + longText +
                           "</p>"
                           "<p>abc" +
                           longText + "</p><p>abcd" + longText + "</p></body></html>");
  RunResult result = run({"template", "prepare", "-i", "site", "-o", "out", "-d", "missing/data.yaml"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(logged("INFO Saved data file").empty());
  EXPECT_EQ(logged("INFO Found text node: ").size(), 3u);
  EXPECT_EQ(err_.back(),
            "INFO Prepared 1 page: 3 texts, 0 images, 0 anchors, 0 translation blocks, 0 warnings");

  result = run({"template", "prepare", "-i", "site", "-o", "out"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(logged("INFO Saved data file"), Lines{"INFO Saved data file out/data.yaml"});
}

// html sync and html cut end with what they did.
TEST_F(SitesTest, FragmentToolsSumUp) {
  write("source.html", "<html><body><nav>New</nav><p id=\"s\">Snippet</p></body></html>");
  write("pages/a.html", "<html><body><nav>Old</nav></body></html>");
  write("pages/b.html", "<html><body><nav>Old</nav></body></html>");
  write("sync.yaml",
        "sync:\n  - source:\n      path: source.html\n      selector: nav\n"
        "    destination:\n      path: pages\n");
  write("cut.yaml",
        "snippet:\n  - source: source.html\n    selector: \"#s\"\n    destination: s.html\n"
        "  - source: source.html\n    selector: nav\n    destination: n.html\n");
  RunResult result = run({"html", "sync", "-s", "sync.yaml"});
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(err_.back(), "INFO Synced 2 destination files from 1 entry, 0 warnings");
  result = run({"html", "cut", "-s", "cut.yaml"});
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(err_.back(), "INFO Cut 2 snippets from 1 source file, 0 warnings");
}

// The relative links of a page (href and src), without query and fragment,
// percent-decoded. Links with a scheme, absolute paths and links within the
// page are left out.
std::vector<std::string> relativeLinks(const std::string& page) {
  std::vector<std::string> links;
  const auto document = html::ParseDocument(page);
  for (const html::HtmlNode* node = document->root(); node != nullptr;
       node = html::NextInTree(node, document->root())) {
    if (!node->IsElement()) continue;
    for (const html::Attribute& attribute : node->attributes()) {
      if (attribute.key != "href" && attribute.key != "src") continue;
      std::string_view url = attribute.value;
      url = url.substr(0, url.find_first_of("?#"));
      const std::size_t colon = url.find(':');
      if (url.empty() || url.starts_with('/') || (colon != std::string_view::npos && colon < url.find('/'))) {
        continue;
      }
      std::string decoded;
      for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
          decoded += static_cast<char>(std::stoi(std::string(url.substr(i + 1, 2)), nullptr, 16));
          i += 2;
        } else {
          decoded += url[i];
        }
      }
      links.push_back(std::move(decoded));
    }
  }
  return links;
}

// A real documentation site with pages in several directories (and pages
// of one name in several of them): prepared with -t and generated in two
// languages, every relative link of a generated page that resolved in the
// source resolves in each language, once the site's other files are copied
// beside the pages of each language.
TEST_F(SitesTest, TheSphinxDocumentationKeepsItsLinksInEveryLanguage) {
  const fs::path docs = "/usr/share/doc/sphinx-doc/html";
  if (!fs::is_directory(docs)) GTEST_SKIP() << "the Debian package sphinx-doc is not installed";
  fs::copy(docs, path("src"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);

  RunResult result = run({"template", "prepare", "-i", "src", "-o", "templates"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find(" have the same page key index.html (-t keeps the directory tree)\n"),
            std::string::npos)
      << result.out;
  EXPECT_FALSE(exists("templates"));

  result = run({"template", "prepare", "-t", "-i", "src", "-o", "templates"});
  ASSERT_EQ(result.status, 0) << result.out;
  std::string german = read("templates/data.yaml");
  for (std::size_t at = 0; (at = german.find("\n    export: en/", at)) != std::string::npos;) {
    german.replace(at, 16, "\n    export: de/");
  }
  fs::create_directories(path("data"));
  fs::copy_file(path("templates/data.yaml"), path("data/en.yaml"));
  write("data/de.yaml", german);
  result = run({"html", "generate", "-i", "templates/", "-o", "out", "-d", "data"});
  ASSERT_EQ(result.status, 0) << result.out;

  std::vector<std::string> pages;
  for (const auto& entry : fs::recursive_directory_iterator(path("src"))) {
    const std::string relative = fs::relative(entry.path(), path("src")).string();
    const std::string extension = entry.path().extension().string();
    if (extension == ".html" || extension == ".htm") {
      pages.push_back(relative);
    } else if (!entry.is_directory()) {
      for (const char* lang : {"en", "de"}) {
        const fs::path target = path(std::string("out/") + lang + "/" + relative);
        fs::create_directories(target.parent_path());
        fs::copy(entry.path(), target, fs::copy_options::copy_symlinks);
      }
    }
  }
  ASSERT_GT(pages.size(), 100u);
  std::size_t checked = 0;
  for (const std::string& page : pages) {
    const fs::path directory = fs::path(page).parent_path();
    for (const char* lang : {"en", "de"}) {
      const std::string generated = std::string("out/") + lang + "/" + page;
      ASSERT_TRUE(exists(generated)) << generated;
      for (const std::string& link : relativeLinks(read(generated))) {
        if (!fs::exists(path("src") / directory / link)) continue;
        ++checked;
        EXPECT_TRUE(fs::exists(path(std::string("out/") + lang) / directory / link))
            << generated << ": " << link;
      }
    }
  }
  EXPECT_GT(checked, 10000u);
}

}  // namespace
}  // namespace zarn::testing

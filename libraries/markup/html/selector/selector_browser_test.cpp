// Differential test against a browser: every selector of
// testdata/browser-selectors.txt must pick, on every page, exactly the
// elements that document.querySelectorAll picks in a headless Chromium.
//
// The pages are our test pages (testdata/browser/) and a few real pages of
// installed documentation. The browser loads one generated page whose
// script parses each page with DOMParser (which never runs the page's
// scripts and parses with scripting disabled, as our parser does), runs
// the selectors and writes the results into the DOM; --dump-dom prints
// it. Results are the positions of the matches among the page's elements
// in document order, or "ERR" for a selector the browser rejects. Skipped
// with a message when Chromium or the pages are not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/selector/selector.h"
#include "libraries/utilities/text/text.h"

namespace zarn::css {
namespace {

namespace fs = std::filesystem;

const fs::path kTestData = fs::path(ZARN_SOURCE_DIR) / "libraries/markup/html/selector/testdata";

// Real pages: a few chapters of the Debian Reference in several languages
// and scripts, and pages of the Sphinx manual.
const char* const kRealPages[] = {
    "/usr/share/debian-reference/ch01.en.html", "/usr/share/debian-reference/ch04.de.html",
    "/usr/share/debian-reference/ch05.ja.html", "/usr/share/debian-reference/apa.zh-cn.html",
    "/usr/share/debian-reference/ch03.fr.html", "/usr/share/doc/sphinx-doc/html/index.html",
    "/usr/share/doc/sphinx-doc/html/usage/quickstart.html", "/usr/share/doc/sphinx-doc/html/glossary.html",
    "/usr/share/doc/sphinx-doc/html/search.html",
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string chromiumPath() {
  for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return {};
}

// A JSON string literal that is also safe inside a script element.
std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

struct Page {
  std::string name;
  std::string source;
};

std::vector<std::string> readSelectors() {
  std::vector<std::string> selectors;
  std::istringstream lines(readFile(kTestData / "browser-selectors.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    selectors.push_back(line);
  }
  return selectors;
}

// The browser's answers: per page, one line per selector.
std::string browserPage(const std::vector<Page>& pages, const std::vector<std::string>& selectors) {
  std::string script = "const pages = [";
  for (const Page& page : pages) script += jsonString(page.source) + ",\n";
  script += "];\nconst selectors = [";
  for (const std::string& selector : selectors) script += jsonString(selector) + ",\n";
  script += R"(];
const out = [];
for (const source of pages) {
  const doc = new DOMParser().parseFromString(source, "text/html");
  const elements = Array.from(doc.getElementsByTagName("*"));
  const index = new Map(elements.map((element, i) => [element, i]));
  for (const selector of selectors) {
    let line;
    try {
      line = Array.from(doc.querySelectorAll(selector), (element) => index.get(element)).join(",");
    } catch (error) {
      line = "ERR";
    }
    out.push(line);
  }
}
document.getElementById("out").textContent = out.join("\n");
)";
  return "<!DOCTYPE html><html><head><meta charset=utf-8></head><body><pre id=out></pre><script>" + script +
         "</script></body></html>";
}

// Runs the browser on `file`; its dumped DOM, or empty on failure.
std::string runChromium(const std::string& chromium, const fs::path& work, const fs::path& file) {
  const fs::path profile = work / "profile";
  const fs::path dump = work / "dump.html";
  std::string command = "'" + chromium +
                        "' --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --user-data-dir='" +
                        profile.string() + "'";
  if (geteuid() == 0) command += " --no-sandbox";
  command += " --dump-dom 'file://" + file.string() + "' > '" + dump.string() + "' 2> '" +
             (work / "chromium.log").string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  return readFile(dump);
}

// Our answers in the same form.
std::string ourLine(const html::Document& document,
                    const std::unordered_map<const html::HtmlNode*, std::size_t>& index,
                    const std::string& selectorText) {
  Result<Selector> selector = Selector::Compile(selectorText);
  if (!selector) return "ERR";
  std::string line;
  for (const html::HtmlNode* match : selector->MatchAll(*document.root())) {
    if (!line.empty()) line += ',';
    line += std::to_string(index.at(match));
  }
  return line;
}

TEST(SelectorBrowserTest, MatchesChromiumQuerySelectorAll) {
  const std::string chromium = chromiumPath();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed: the browser comparison is skipped";

  std::vector<Page> pages;
  for (const auto& entry : fs::directory_iterator(kTestData / "browser")) {
    pages.push_back({entry.path().filename().string(), readFile(entry.path())});
  }
  std::sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.name < b.name; });
  std::size_t real = 0;
  for (const char* path : kRealPages) {
    if (!fs::exists(path)) continue;
    std::string source = readFile(path);
    // The browser reads the page from a string; both must see the same text.
    if (!text::IsValidUtf8(source)) continue;
    pages.push_back({path, std::move(source)});
    ++real;
  }
  if (real == 0) std::cout << "no documentation pages installed: comparing on the test pages only\n";
  const std::vector<std::string> selectors = readSelectors();
  ASSERT_GT(selectors.size(), 0u);

  char workTemplate[] = "/tmp/zarn-selector-browser-XXXXXX";
  ASSERT_NE(mkdtemp(workTemplate), nullptr);
  const fs::path work = workTemplate;
  const fs::path file = work / "query.html";
  std::ofstream(file, std::ios::binary) << browserPage(pages, selectors);
  const std::string dump = runChromium(chromium, work, file);
  const std::string log = readFile(work / "chromium.log");
  std::error_code ignored;
  fs::remove_all(work, ignored);

  const std::string open = "<pre id=\"out\">";
  const std::size_t start = dump.find(open);
  const std::size_t end = dump.find("</pre>", start);
  ASSERT_TRUE(start != std::string::npos && end != std::string::npos)
      << "no results from chromium; its log ends:\n"
      << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
  std::vector<std::string> theirs;
  std::istringstream lines(dump.substr(start + open.size(), end - start - open.size()));
  for (std::string line; std::getline(lines, line);) theirs.push_back(line);
  // An empty last result leaves no line.
  theirs.resize(pages.size() * selectors.size());

  std::size_t compared = 0;
  std::size_t differing = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const std::unique_ptr<html::Document> document = html::ParseDocument(pages[p].source);
    std::unordered_map<const html::HtmlNode*, std::size_t> index;
    const html::HtmlNode* root = document->root();
    for (const html::HtmlNode* node = root; node != nullptr;
         node = html::NextInTree(node, root, node->IsHtml(html::Tag::Template))) {
      if (!node->IsElement()) continue;
      index.emplace(node, index.size());
    }
    for (std::size_t s = 0; s < selectors.size(); ++s) {
      const std::string ours = ourLine(*document, index, selectors[s]);
      const std::string& expected = theirs[p * selectors.size() + s];
      ++compared;
      if (ours == expected) continue;
      ++differing;
      ADD_FAILURE() << pages[p].name << ": " << selectors[s] << "\n  chromium: " << expected.substr(0, 300)
                    << "\n  zarn:     " << ours.substr(0, 300);
      if (differing >= 40) return;
    }
  }
  std::cout << compared << " results compared over " << pages.size() << " pages (" << real << " real), "
            << selectors.size() << " selectors\n";
}

}  // namespace
}  // namespace zarn::css

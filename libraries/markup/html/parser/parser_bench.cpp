// Parsing speed in MB/s: a large generated page, deeply nested input, and
// the real pages of an installed documentation set when one is present.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/markup/html/parser/parser.h"

namespace zarn::html {
namespace {

namespace fs = std::filesystem;

// A page shaped like documentation: headings, paragraphs with inline
// markup and references, lists, tables, code blocks and a little SVG.
std::string generatedPage(std::size_t targetBytes) {
  std::string page =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Generated</title>"
      "<link rel=\"stylesheet\" href=\"style.css\"><style>p { margin: 0 }</style></head><body>\n";
  std::size_t section = 0;
  while (page.size() < targetBytes) {
    ++section;
    const std::string n = std::to_string(section);
    page +=
        "<div class=\"section\" id=\"s" + n + "\"><h2><a name=\"a" + n + "\"></a>Section " + n + "</h2>\n";
    for (int p = 0; p < 4; ++p) {
      page +=
          "<p>Some <em>emphasised</em> text with a <a href=\"https://example.org/page" + n +
          ".html#frag\" title=\"Link &amp; more\">link</a>, <code>code()</code> and &lt;entities&gt; &copy; "
          "caf\xC3\xA9 \xE2\x80\x94 and <b>bold <i>italic</i></b> words.<br>\nA second line of the paragraph "
          "that goes on for a while to look like prose.</p>\n";
    }
    page += "<ul class=\"list\">";
    for (int i = 0; i < 5; ++i) page += "<li><a href=\"#s" + n + "\">Item " + std::to_string(i) + "</a>";
    page += "</ul>\n<table class=\"data\"><thead><tr><th>Key<th>Value</thead><tbody>";
    for (int r = 0; r < 4; ++r)
      page += "<tr><td>k" + std::to_string(r) + "</td><td>value " + n + "</td></tr>";
    page += "</tbody></table>\n<pre class=\"screen\">$ command --option=value\n  output line\n</pre>\n";
    if (section % 10 == 0) {
      page +=
          "<svg viewBox=\"0 0 10 10\"><path d=\"M0 0L10 "
          "10\"/><foreignObject><p>x</p></foreignObject></svg>\n";
    }
    page += "</div>\n";
  }
  page += "</body></html>\n";
  return page;
}

void parseAndReport(benchmark::State& state, const std::vector<std::string>& pages) {
  std::size_t bytes = 0;
  for (const std::string& page : pages) bytes += page.size();
  for (auto _ : state) {
    for (const std::string& page : pages) {
      std::unique_ptr<Document> document = ParseDocument(page);
      benchmark::DoNotOptimize(document->root()->firstChild());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ParseGeneratedPage(benchmark::State& state) {
  static const std::vector<std::string> pages = {generatedPage(20u << 20)};
  parseAndReport(state, pages);
}
BENCHMARK(BM_ParseGeneratedPage)->Unit(benchmark::kMillisecond);

void BM_ParseNestedDivs(benchmark::State& state) {
  static const std::vector<std::string> pages = [] {
    std::string page;
    for (int i = 0; i < 1000000; ++i) page += "<div>";
    return std::vector<std::string>{page};
  }();
  parseAndReport(state, pages);
}
BENCHMARK(BM_ParseNestedDivs)->Unit(benchmark::kMillisecond);

std::vector<std::string> installedPages() {
  std::vector<std::string> pages;
  for (const char* directory :
       {"/usr/share/doc/debian-reference-common/docs", "/usr/share/doc/debian-reference-common/html",
        "/usr/share/debian-reference", "/usr/share/doc/python3"}) {
    std::error_code error;
    if (!fs::is_directory(directory, error)) continue;
    for (fs::recursive_directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
      const fs::path& path = it->path();
      if (path.extension() != ".html" && path.extension() != ".htm") continue;
      std::ifstream in(path, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      pages.push_back(text.str());
    }
    if (!pages.empty()) break;
  }
  return pages;
}

void BM_ParseInstalledPages(benchmark::State& state) {
  static const std::vector<std::string> pages = installedPages();
  if (pages.empty()) {
    state.SkipWithError("no installed HTML documentation found");
    return;
  }
  parseAndReport(state, pages);
}
BENCHMARK(BM_ParseInstalledPages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarn::html

// Parsing speed in MB/s: a large generated page, deeply nested input, and
// real pages (the Debian Reference as installed, or the directory given as
// the first argument after the benchmark flags). Where gumbo is installed,
// the real pages are also parsed with it in the same run, alternating with
// ours, and the ratio of the two speeds is reported.
//
//   zarn_html_parser_bench [benchmark flags] [DIRECTORY]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/markup/html/parser/parser.h"

#ifdef ZARN_HAVE_GUMBO
#include <gumbo.h>
#endif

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
  // The size is checked once per section, so the page ends up longer than the target by less than
  // one section plus the closing tags.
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
    // The li end tags are left out on purpose here, like those of th and the header's tr below, so
    // that the parser has to supply them.
    for (int i = 0; i < 5; ++i) page += "<li><a href=\"#s" + n + "\">Item " + std::to_string(i) + "</a>";
    page += "</ul>\n<table class=\"data\"><thead><tr><th>Key<th>Value</thead><tbody>";
    for (int r = 0; r < 4; ++r)
      page += "<tr><td>k" + std::to_string(r) + "</td><td>value " + n + "</td></tr>";
    page += "</tbody></table>\n<pre class=\"screen\">$ command --option=value\n  output line\n</pre>\n";
    // One section in ten holds SVG with HTML inside foreignObject, which makes the parser switch
    // between namespaces in both directions.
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

std::size_t totalBytes(const std::vector<std::string>& pages) {
  std::size_t bytes = 0;
  for (const std::string& page : pages) bytes += page.size();
  return bytes;
}

// The shared timing loop: one iteration parses all the pages once. Each document is destroyed
// inside the loop, so the reported speed includes freeing the tree as well as building it.
void parseAndReport(benchmark::State& state, const std::vector<std::string>& pages) {
  const std::size_t bytes = totalBytes(pages);
  for (auto _ : state) {
    for (const std::string& page : pages) {
      std::unique_ptr<Document> document = ParseDocument(page);
      // Using a result from the tree keeps the compiler from discarding the parse as unused work.
      benchmark::DoNotOptimize(document->root()->firstChild());
    }
  }
  // The total over all iterations; the library divides it by the measured time to get bytes per
  // second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ParseGeneratedPage(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles on an
  // iteration count, and the page of 20 * 2^20 = 20,971,520 bytes should be built only once.
  static const std::vector<std::string> pages = {generatedPage(20u << 20)};
  parseAndReport(state, pages);
}
BENCHMARK(BM_ParseGeneratedPage)->Unit(benchmark::kMillisecond);

void BM_ParseNestedDivs(benchmark::State& state) {
  static const std::vector<std::string> pages = [] {
    std::string page;
    // Five bytes a million times gives 5 MB. With html and body open, 510 divs reach the cap of
    // 512 open elements; each later div becomes a sibling at the deepest level, which ends up
    // holding 999,491 of them.
    for (int i = 0; i < 1000000; ++i) page += "<div>";
    return std::vector<std::string>{page};
  }();
  parseAndReport(state, pages);
}
BENCHMARK(BM_ParseNestedDivs)->Unit(benchmark::kMillisecond);

// Hostile shapes, each once slower than linear in some part of the parser;
// the fitted complexity should read O(N).
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Gives distinct attributes without values, each with a leading space so that the list can
// directly follow a tag name: a count of 3 gives " a0 a1 a2".
std::string attributeList(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += " a" + std::to_string(i);
  return out;
}

// Each shape repeats one construct whose cost could grow with the number of earlier ones;
// hostilePage turns it into markup.
enum class Hostile {
  RepeatedHtmlAttributes,
  FormattingWithAttributes,
  SelectsWithSelectedContent,
  FosteredText
};

std::string hostilePage(Hostile shape, std::size_t n) {
  switch (shape) {
    case Hostile::RepeatedHtmlAttributes:
      // The second tag repeats all n names, so merging must look up each of them among the n
      // already there. Comparing them pairwise would take about n * n steps.
      return "<html" + attributeList(n) + "><html" + attributeList(n) + ">";
    case Hostile::FormattingWithAttributes:
      // The paragraph's end closes four equal b elements, of which three stay in the formatting
      // list. Each later paragraph reopens those three, so copying every attribute separately
      // would mean 3 * n * n copies, or 196,608 at n = 256.
      return "<p>" + repeated("<b" + attributeList(n) + ">", 4) + "</p>" + repeated("<p>x", n);
    case Hostile::SelectsWithSelectedContent:
      // Each select has a selectedcontent element that receives a copy of the selected option, so
      // n selects mean n rounds of finding and copying.
      return repeated("<select><button><selectedcontent></button><option>x<option>y</select>", n);
    case Hostile::FosteredText:
      // Text directly in a table or row is moved in front of the table, where adjacent pieces join
      // into one node. That node grows n times, so rebuilding it at each step would be quadratic.
      return "<table>" + repeated("a<tr>", n);
  }
  return {};
}

void BM_ParseHostile(benchmark::State& state, Hostile shape) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string page = hostilePage(shape, n);
  for (auto _ : state) {
    std::unique_ptr<Document> document = ParseDocument(page);
    benchmark::DoNotOptimize(document->root()->firstChild());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  // The fit uses the page's length in bytes and not n, because bytes do not grow exactly in step
  // with n: attribute names get longer as their numbers do.
  state.SetComplexityN(static_cast<std::int64_t>(page.size()));
}
// A multiplier of 4 from 2^8 to 2^14 gives four sizes: 256, 1024, 4096 and 16384.
BENCHMARK_CAPTURE(BM_ParseHostile, repeated_html_attributes, Hostile::RepeatedHtmlAttributes)
    ->RangeMultiplier(4)
    ->Range(1 << 8, 1 << 14)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseHostile, formatting_with_attributes, Hostile::FormattingWithAttributes)
    ->RangeMultiplier(4)
    ->Range(1 << 8, 1 << 14)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseHostile, selects_with_selectedcontent, Hostile::SelectsWithSelectedContent)
    ->RangeMultiplier(4)
    ->Range(1 << 8, 1 << 14)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
// Runs to 2^16, one size more than the others. Its pieces are only five bytes, so even the largest
// page is 7 + 5 * 65536 = 327,687 bytes.
BENCHMARK_CAPTURE(BM_ParseHostile, fostered_text, Hostile::FosteredText)
    ->RangeMultiplier(4)
    ->Range(1 << 8, 1 << 16)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The real pages: the directory named on the command line, else the
// Debian Reference's English pages where the package is installed.
fs::path gPageDirectory;

std::vector<std::string> realPages() {
  std::vector<fs::path> files;
  std::error_code error;
  const bool given = !gPageDirectory.empty();
  const fs::path directory = given ? gPageDirectory : fs::path("/usr/share/debian-reference");
  // A missing directory gives an empty list, which the benchmarks report as a skip instead of
  // failing the whole run.
  if (!fs::is_directory(directory, error)) return {};
  // The error_code overloads keep an unreadable directory from throwing; the walk stops at the
  // first error and the files found so far are used.
  for (fs::recursive_directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    const bool html = name.ends_with(".html") || name.ends_with(".htm");
    // In a directory the user names, every HTML file counts. In the default one only the English
    // pages do, so the same text is not parsed once per translation.
    if (html && (given || name.ends_with(".en.html"))) files.push_back(path);
  }
  // Directory order is unspecified; sorting makes every run parse the pages in the same order.
  std::sort(files.begin(), files.end());
  std::vector<std::string> pages;
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    pages.push_back(text.str());
  }
  return pages;
}

const std::vector<std::string>& realPagesOnce() {
  // Read on first use and then shared, so file reading stays out of the timed loops and both
  // parsers get the same pages. main must set gPageDirectory before the first call, since later
  // changes have no effect.
  static const std::vector<std::string> pages = realPages();
  return pages;
}

void BM_ParseRealPages(benchmark::State& state) {
  const std::vector<std::string>& pages = realPagesOnce();
  if (pages.empty()) {
    state.SkipWithError("no real pages: install debian-reference-en or name a directory");
    return;
  }
  parseAndReport(state, pages);
  state.counters["pages"] = static_cast<double>(pages.size());
}
BENCHMARK(BM_ParseRealPages)->Unit(benchmark::kMillisecond);

#ifdef ZARN_HAVE_GUMBO

void parseWithGumbo(const std::string& page) {
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
  benchmark::DoNotOptimize(output->root);
  // Freeing the output is part of the timed work, as destroying the Document is for our parser. It
  // has to use the same options as the parse, since they hold the allocator functions.
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}

void BM_ParseRealPagesGumbo(benchmark::State& state) {
  const std::vector<std::string>& pages = realPagesOnce();
  if (pages.empty()) {
    state.SkipWithError("no real pages: install debian-reference-en or name a directory");
    return;
  }
  for (auto _ : state) {
    for (const std::string& page : pages) parseWithGumbo(page);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes(pages)));
}
BENCHMARK(BM_ParseRealPagesGumbo)->Unit(benchmark::kMillisecond);

// Both parsers over the same pages, alternating in every iteration so that
// both see the same machine state; reports both speeds and their ratio.
void BM_RealPagesSideBySide(benchmark::State& state) {
  const std::vector<std::string>& pages = realPagesOnce();
  if (pages.empty()) {
    state.SkipWithError("no real pages: install debian-reference-en or name a directory");
    return;
  }
  using Clock = std::chrono::steady_clock;
  // The braces matter: a duration without an initialiser would start with an indeterminate value,
  // and these two are summed over all iterations.
  Clock::duration ours{};
  Clock::duration theirs{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (const std::string& page : pages) {
      std::unique_ptr<Document> document = ParseDocument(page);
      benchmark::DoNotOptimize(document->root()->firstChild());
    }
    // One reading both ends our share and starts the other, so no time falls between the two.
    const Clock::time_point middle = Clock::now();
    for (const std::string& page : pages) parseWithGumbo(page);
    theirs += Clock::now() - middle;
    ours += middle - start;
  }
  // Both parsers go through the same bytes in each iteration, so one total serves for both speeds.
  // The library's own time covers the two together and could not tell them apart.
  const double megabytes =
      static_cast<double>(totalBytes(pages)) * static_cast<double>(state.iterations()) / 1e6;
  const double oursSpeed = megabytes / std::chrono::duration<double>(ours).count();
  const double theirSpeed = megabytes / std::chrono::duration<double>(theirs).count();
  state.counters["zarn_MB/s"] = oursSpeed;
  state.counters["gumbo_MB/s"] = theirSpeed;
  // Above 1 means our parser is faster: 120 MB/s against 80 MB/s gives 1.5.
  state.counters["ratio"] = oursSpeed / theirSpeed;
}
BENCHMARK(BM_RealPagesSideBySide)->Unit(benchmark::kMillisecond);

#endif  // ZARN_HAVE_GUMBO

}  // namespace
}  // namespace zarn::html

int main(int argc, char** argv) {
  // Removes the flags it recognises from argc and argv, so the count checked below covers only the
  // program name and what is left.
  benchmark::Initialize(&argc, argv);
  // What remains after the benchmark flags: the directory of real pages.
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [benchmark flags] [DIRECTORY]\n", argv[0]);
    return 2;
  }
  // Must come before the benchmarks run, because the page list is read once and then kept.
  if (argc == 2) zarn::html::gPageDirectory = argv[1];
#ifndef ZARN_HAVE_GUMBO
  std::fprintf(stderr, "gumbo not found at build time: the side-by-side benchmarks are left out\n");
#endif
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

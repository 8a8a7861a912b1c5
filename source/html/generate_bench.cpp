// A whole `html generate` run over N prepared pages of realistic size,
// against parsing and serialising the same templates alone (read from the
// same files) in the same run. Nothing per page may grow with N, so the time
// per page of both should stay flat from N = 100 to N = 1,000.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/files/files.h"
#include "libraries/utilities/log/log.h"
#include "source/html/generate.h"
#include "source/types/page-data.h"

namespace zarn::generate {
namespace {

// One prepared page (about 30 KB) and its record.
void makePage(int number, std::string& html, types::PageData& page) {
  const std::string n = std::to_string(number);
  // The number keeps the export paths apart. Two entries with one export would stop the run before
  // a page is written.
  page.Export = "de/page" + n + ".html";
  page.Lang = "de";
  page.Title = "Seite " + n;
  page.Meta = {{"description", "Beschreibung der Seite " + n}};
  // Stores the text record and returns the markup whose directive names the same id, so the path
  // resolves when the page is generated. Ids must differ within a page because the last of several
  // records with one id wins. That is why callers join a prefix of their own with the loop index.
  auto addText = [&](const std::string& id, const std::string& content) {
    page.Text.push_back({content + " (de)", id});
    return "<span data-zarn-reference=\"" + id + "\" data-replace-self=\"path:text." + id + ".text\">" +
           content + "</span>";
  };
  html = "<!DOCTYPE html>\n<html data-attributes=\"lang path:lang\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<title data-replace=\"path:title\">Page</title>\n";
  html += "<meta name=\"description\" content=\"x\" data-attributes=\"content path:meta.description\">\n";
  html += "</head>\n<body>\n<nav><ul>\n";
  for (int i = 0; i < 20; ++i) {
    const std::string id = "nav" + std::to_string(i);
    page.Anchors.push_back({id, "chapter" + std::to_string(i) + ".html", "de", "Kapitel"});
    html += "<li><a href=\"c.html\" data-zarn-reference=\"" + id + "\" data-attributes=\"href path:anchors." +
            id + ".href, title path:anchors." + id + ".title\">" +
            addText("navtext" + std::to_string(i), "Chapter") + "</a></li>\n";
  }
  html += "</ul></nav>\n<main>\n";
  for (int i = 0; i < 100; ++i) {
    const std::string k = std::to_string(i);
    // Headings come at i = 0, 10, ... 90. With 20 navigation texts, 10 headings and three texts in
    // each of 100 paragraphs, a page carries 330 text records.
    if (i % 10 == 0) html += "<h2>" + addText("heading" + k, "Section number " + k) + "</h2>\n";
    html += "<p>" +
            addText("para" + k, "This paragraph explains how the system is configured, step " + k + ".") +
            " <b>" + addText("bold" + k, "Note") + "</b> " +
            addText("tail" + k, "that the option changes the behaviour of later runs") + ".</p>\n";
    // True for i = 0, 15, ... 90, which gives seven images per page.
    if (i % 15 == 0) {
      const std::string id = "img" + k;
      page.Images.push_back({id, "figure" + k + ".png", "Abbildung " + k, ""});
      html += "<p><img src=\"figure.png\" alt=\"Figure\" data-zarn-reference=\"" + id +
              "\" data-attributes=\"src path:images." + id + ".source, alt path:images." + id +
              ".alt\"></p>\n";
    }
  }
  html += "</main>\n</body>\n</html>\n";
}

// A prepared site on disk: the constructor writes the templates and one data file that lists them
// all, and the destructor removes the whole tree. Copying is deleted because two objects would
// own, and remove, the same directory.
class Site {
 public:
  explicit Site(int pages) {
    // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/zarn-generate-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    root_ = pattern;
    types::PageDataStorage storage;
    std::string html;
    for (int i = 0; i < pages; ++i) {
      // The record is new for each page because makePage appends to its lists. The html buffer can
      // be reused since makePage assigns it before appending.
      types::PageData page;
      makePage(i, html, page);
      const std::string key = "page" + std::to_string(i) + ".html";
      templates_.push_back(root_ + "/site/" + key);
      write(templates_.back(), html);
      storage.emplace(key, std::move(page));
    }
    auto yaml = types::WritePageDataStorage(storage);
    if (!yaml) std::abort();
    write(root_ + "/data/de.yaml", *yaml);
  }
  ~Site() {
    // With an error code, remove_all reports a file system failure there instead of throwing it
    // out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  // The final slash matters: without it the templates would be looked up in root_, where none are
  // written.
  GenerateOptions options() const { return {root_ + "/site/", root_ + "/out", root_ + "/data"}; }
  const std::vector<std::string>& templates() const { return templates_; }

 private:
  static void write(const std::string& path, std::string_view content) {
    if (!files::MakeDirectories(files::DirOf(path), 0755) || !files::WriteFile(path, content, 0644))
      std::abort();
  }

  std::string root_;
  std::vector<std::string> templates_;
};

// The site is built before the timed loop, so only the command itself is measured. Its log lines
// go to a vector instead of the benchmark's output.
void BM_GenerateHTML(benchmark::State& state) {
  const Site site(static_cast<int>(state.range(0)));
  std::vector<std::string> lines;
  log::CaptureForTesting(&lines);
  for (auto _ : state) {
    std::vector<Error> errors;
    GenerateHTML(site.options(), errors);
    if (!errors.empty()) state.SkipWithError(errors.front().Message().c_str());
    // Emptied in each iteration, otherwise the captured lines would pile up over the whole
    // measurement.
    lines.clear();
  }
  // The capture must end before `lines` goes out of scope, as the logger was given its address.
  log::CaptureForTesting(nullptr);
  // A rate counter is divided by the elapsed time. Ten iterations over 100 pages count as 1,000
  // pages.
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                 benchmark::Counter::kIsRate);
}

// The baseline: it reads, parses and serialises the same templates, but applies no page data and
// writes no page.
void BM_ParseAndRenderTemplates(benchmark::State& state) {
  const Site site(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const std::string& path : site.templates()) {
      auto html = files::ReadFile(path);
      const auto document = html::ParseDocument(*html);
      std::string out = html::Render(*document->root());
      // Keeps the compiler from dropping the rendering, whose result is not used otherwise.
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                 benchmark::Counter::kIsRate);
}

// Both sizes report pages per second, so the rates for 100 and 1,000 pages can be compared
// directly.
BENCHMARK(BM_GenerateHTML)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndRenderTemplates)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarn::generate

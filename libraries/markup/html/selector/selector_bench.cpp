// Selector matching over a parsed page of about 10 MB.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/selector/selector.h"

namespace zarn::css {
namespace {

// A page of repeated sections, each with a heading, a menu, paragraphs of
// text with links and a small table, until the text is about `bytes` long.
// Dense pages are nearly all markup (about 15 bytes a node); text pages
// carry paragraphs of a few hundred characters, as content pages do.
enum class Density { Dense, Text };

// The size is tested before a section is added, so the text passes the wanted size by less than
// one section plus the closing tail. Each section holds one h2, 8 menu items, 4 paragraphs and one
// table, which fixes how many matches a query finds per section.
std::string makePage(std::size_t bytes, Density density) {
  const std::string words =
      density == Density::Dense
          ? "Some words of text &amp; more words, then "
          : "Wir backen jeden Morgen frisches Brot aus regionalem Korn, mahlen das Mehl selbst und lassen "
            "den Teig lange ruhen, damit er Geschmack entwickelt &amp; bekoemmlich bleibt. Am Wochenende "
            "gibt "
            "es Kuchen nach alten Rezepten, im Sommer mit Obst aus dem Garten, im Winter mit Nuessen. ";
  std::string page = "<!DOCTYPE html><html lang=de><head><title>Bench</title></head><body>";
  for (int section = 0; page.size() < bytes; ++section) {
    const std::string n = std::to_string(section);
    page +=
        "<section class='block s" + n + "' data-index=" + n + "><h2>Section " + n + "</h2><ul class=menu>";
    for (int i = 0; i < 8; ++i)
      page += "<li class=item><a href='/p/" + n + "/" + std::to_string(i) + "'>Entry</a></li>";
    page += "</ul><div class=content>";
    for (int i = 0; i < 4; ++i) {
      page += "<p class='text'>" + words + "<a href='https://example.org/" + n +
              "'>a link</a> and <em>emphasis</em>.</p>";
    }
    page +=
        "<table><tr><th>Day</th><th>Time</th></tr><tr><td>Mo</td><td>6-18</td></tr></table></div></section>";
  }
  // The one element with id=last, at the very end: a search for it has to pass over the whole
  // page.
  page += "<p id=last>end</p></body></html>";
  return page;
}

const html::Document& page(Density density) {
  // Function statics: the first call builds and parses both pages, whichever density it asks for,
  // and later calls reuse them. Callers fetch the page before their timing loop, so none of this
  // is measured.
  static const std::unique_ptr<html::Document> dense =
      html::ParseDocument(makePage(10 << 20, Density::Dense));
  static const std::unique_ptr<html::Document> text = html::ParseDocument(makePage(10 << 20, Density::Text));
  return density == Density::Dense ? *dense : *text;
}

// Times MatchAll alone: page and selector are ready before the loop starts, so neither parsing nor
// compiling counts.
void matchAll(benchmark::State& state, const char* text, Density density) {
  const html::Document& document = page(density);
  Result<Selector> selector = Selector::Compile(text);
  // A selector that does not compile marks this benchmark as failed; the others still run.
  if (!selector) {
    state.SkipWithError(selector.error().message.c_str());
    return;
  }
  std::size_t count = 0;
  for (auto _ : state) {
    count = selector->MatchAll(*document.root()).size();
    // Keeps the compiler from dropping a result that is not used inside the loop.
    benchmark::DoNotOptimize(count);
  }
  // The count of the last pass, shown beside the time; for "#last" it is 1.
  state.counters["matches"] = static_cast<double>(count);
}

BENCHMARK_CAPTURE(matchAll, type_text, "table", Density::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(matchAll, type_dense, "table", Density::Dense)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(matchAll, class_text, ".content", Density::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(matchAll, class_dense, ".content", Density::Dense)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(matchAll, id_text, "#last", Density::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(matchAll, id_dense, "#last", Density::Dense)->Unit(benchmark::kMillisecond);
// Finds the 4 paragraph links of a section; the 8 menu links start with "/p/" and fail the prefix
// test.
BENCHMARK_CAPTURE(matchAll, attribute_prefix_text, "a[href^='https:']", Density::Text)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(matchAll, attribute_prefix_dense, "a[href^='https:']", Density::Dense)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(matchAll, descendant_text, "section div p a", Density::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(matchAll, descendant_dense, "section div p a", Density::Dense)
    ->Unit(benchmark::kMillisecond);
// Takes items 1, 3, 5 and 7 of each menu, so 4 matches a section.
BENCHMARK_CAPTURE(matchAll, child_nth_text, "ul > li:nth-child(odd)", Density::Text)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(matchAll, child_nth_dense, "ul > li:nth-child(odd)", Density::Dense)
    ->Unit(benchmark::kMillisecond);
// Counts from the end, so it picks the third of the 4 paragraphs in a section; #last is alone of
// its type in body and does not match.
BENCHMARK_CAPTURE(matchAll, nth_last_of_type_text, "p:nth-last-of-type(2)", Density::Text)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(matchAll, nth_last_of_type_dense, "p:nth-last-of-type(2)", Density::Dense)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(matchAll, has_child_text, "section:has(> h2)", Density::Text)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(matchAll, has_child_dense, "section:has(> h2)", Density::Dense)
    ->Unit(benchmark::kMillisecond);
// 11 matches a section: one h2, 8 items and 2 td cells.
BENCHMARK_CAPTURE(matchAll, group_text, "h2, .item, td", Density::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(matchAll, group_dense, "h2, .item, td", Density::Dense)->Unit(benchmark::kMillisecond);

// The floor under every query: visiting each node of the page once.
void treeWalk(benchmark::State& state, Density density) {
  const html::Document& document = page(density);
  for (auto _ : state) {
    std::size_t elements = 0;
    // The page has no template elements, so apart from the root itself this plain walk meets the
    // same nodes as the searches.
    for (const html::HtmlNode* node = document.root(); node != nullptr;
         node = html::NextInTree(node, document.root())) {
      elements += node->IsElement() ? 1 : 0;
    }
    benchmark::DoNotOptimize(elements);
  }
}
BENCHMARK_CAPTURE(treeWalk, text, Density::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(treeWalk, dense, Density::Dense)->Unit(benchmark::kMillisecond);

// The worst case for MatchFirst: the match is the last element, so stopping early saves nothing.
void matchFirstLast(benchmark::State& state) {
  const html::Document& document = page(Density::Text);
  Result<Selector> selector = Selector::Compile("#last");
  for (auto _ : state) benchmark::DoNotOptimize(selector->MatchFirst(*document.root()));
}
BENCHMARK(matchFirstLast)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarn::css

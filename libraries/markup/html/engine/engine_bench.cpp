// ProcessHtml on a prepared page of realistic size, against parsing and
// serialising the same page alone: the engine's own share is the ratio of
// the two.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "libraries/markup/html/engine/engine.h"
#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/serializer/serializer.h"

namespace zarn::engine {
namespace {

// Builds a synthetic page together with the dataset its directives read, then times the engine on
// it and, separately, a bare parse and render of the same bytes. makePage writes markup and data
// side by side, so that each path in a directive finds its entry under the same id. Both
// benchmarks build the page before their timed loop and count the template's bytes, which makes
// their rates comparable.
DataValue text(std::string value) { return DataValue::Text(std::move(value)); }

// A documentation page as template preparation leaves it: every text wrapped
// in a span with replace-self, links and images with attributes directives,
// and a translation block; `paragraphs` sets its size (about 250 bytes each).
struct PreparedPage {
  std::string html;
  DataValue::Dataset dataset;
};

PreparedPage makePage(int paragraphs) {
  PreparedPage page;
  page.dataset = std::make_shared<DataValue::Map>();
  DataValue::Map texts;
  DataValue::Map anchors;
  DataValue::Map images;
  // Stores the content and returns a span that looks it up again: id "para0" gives the entry para0
  // and the expression "path:text.para0.text". Ids must differ within a page, because emplace
  // keeps the first entry of a key.
  auto addText = [&](const std::string& id, const std::string& content) {
    texts.emplace(id, DataValue::AnyMap({{"text", text(content)}}));
    return "<span data-zarn-reference=\"" + id + "\" data-replace-self=\"path:text." + id + ".text\">" +
           content + "</span>";
  };

  std::string& h = page.html;
  // The doctype at the start makes IsWholeDocument true, so the run takes the whole-document path
  // without fragment wrapping or a selector.
  h += "<!DOCTYPE html>\n<html data-attributes=\"lang path:lang\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += "<title data-replace=\"path:title\">Reference manual</title>\n";
  h += "<meta name=\"description\" content=\"x\" data-attributes=\"content path:meta.description\">\n";
  h += "<link rel=\"stylesheet\" href=\"style.css\">\n";
  // Has replace write into a script element as well, not just into ordinary text.
  h += "<script type=\"application/json\" data-replace=\"path:translations.words.content\">{}</script>\n";
  h += "</head>\n<body>\n<nav><ul>\n";
  // A fixed count, like the table rows below, so these parts weigh more in the small page than in
  // the large one.
  for (int i = 0; i < 20; ++i) {
    const std::string id = "nav" + std::to_string(i);
    anchors.emplace(id, DataValue::AnyMap({{"href", text("chapter" + std::to_string(i) + ".html")},
                                           {"hreflang", text("de")},
                                           {"title", text("Kapitel " + std::to_string(i))},
                                           {"id", text(id)}}));
    // Two pieces in one attributes value exercise the comma splitting; the entry's hreflang and id
    // are not read by any directive.
    h += "<li><a href=\"chapter" + std::to_string(i) + ".html\" data-zarn-reference=\"" + id +
         "\" data-attributes=\"href path:anchors." + id + ".href, title path:anchors." + id + ".title\">" +
         addText("navtext" + std::to_string(i), "Chapter " + std::to_string(i)) + "</a></li>\n";
  }
  h += "</ul></nav>\n<main>\n";
  for (int i = 0; i < paragraphs; ++i) {
    const std::string n = std::to_string(i);
    // Headings come at 0, 10, 20 and so on: 4 for 40 paragraphs, 20 for 200.
    if (i % 10 == 0) h += "<h2>" + addText("heading" + n, "Section number " + n) + "</h2>\n";
    // The order in which the operands run does not matter, as each addText call adds an entry
    // under its own id and leaves h alone.
    h += "<p>" +
         addText("para" + n, "This paragraph explains how the system is configured, step " + n + ".") +
         " <b>" + addText("bold" + n, "Note") + "</b> " +
         addText("tail" + n, "that the option changes the behaviour of later runs") + ".</p>\n";
    // Images come at 0, 15, 30 and so on: 3 for 40 paragraphs, 14 for 200.
    if (i % 15 == 0) {
      const std::string id = "img" + n;
      images.emplace(id, DataValue::AnyMap({{"source", text("figure" + n + ".png")},
                                            {"alt", text("Figure " + n)},
                                            {"title", text("")},
                                            {"id", text(id)}}));
      h += "<p><img src=\"figure" + n + ".png\" alt=\"Figure\" data-zarn-reference=\"" + id +
           "\" data-attributes=\"src path:images." + id + ".source, alt path:images." + id + ".alt\"></p>\n";
    }
  }
  h += "<table><tbody>\n";
  for (int i = 0; i < 20; ++i) {
    const std::string n = std::to_string(i);
    h += "<tr><td>" + addText("cella" + n, "Option " + n) + "</td><td>" +
         addText("cellb" + n, "Default value of the option") + "</td></tr>\n";
  }
  h += "</tbody></table>\n</main>\n</body>\n</html>\n";

  page.dataset->emplace("lang", text("de"));
  page.dataset->emplace("title", text("Referenzhandbuch"));
  page.dataset->emplace("meta", DataValue::AnyMap({{"description", text("Beschreibung")}}));
  // Moved only now because addText writes into texts by reference; a call after this line would
  // miss the dataset.
  page.dataset->emplace("text", DataValue::AnyMap(std::move(texts)));
  page.dataset->emplace("anchors", DataValue::AnyMap(std::move(anchors)));
  page.dataset->emplace("images", DataValue::AnyMap(std::move(images)));
  page.dataset->emplace(
      "translations",
      DataValue::TextMap({{"words", DataValue::FromTextTextMap({{"content", "{\"a\":\"b\"}"}})}}));
  return page;
}

void BM_ProcessHtml(benchmark::State& state) {
  const PreparedPage page = makePage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A fresh engine for each round, since errors and the reparse flag pile up in an engine. The
    // dataset is shared between rounds, not rebuilt.
    Engine engine = New(page.dataset);
    // ProcessHtml appends to its writer, so a string kept across rounds would grow; its allocation
    // is part of the measured time.
    std::string out;
    engine.ProcessHtml(out, page.html);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts template bytes read, not output bytes, which differ once the spans are replaced.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.html.size()));
}

void BM_ParseAndRender(benchmark::State& state) {
  const PreparedPage page = makePage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Parsed anew in each round, so building and freeing the tree is timed here as it is inside
    // ProcessHtml.
    const auto document = html::ParseDocument(page.html);
    std::string out = html::Render(*document->root());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.html.size()));
}

// Both take the same paragraph counts, so results pair up by size.
BENCHMARK(BM_ProcessHtml)->Arg(40)->Arg(200);
BENCHMARK(BM_ParseAndRender)->Arg(40)->Arg(200);

}  // namespace
}  // namespace zarn::engine

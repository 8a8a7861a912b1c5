// Serialisation of a parsed page of about 10 MB.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/serializer/serializer.h"

namespace zarn::html {
namespace {

std::string makePage(std::size_t bytes) {
  std::string page =
      "<!DOCTYPE html><html lang=de><head><title>Bench</title><style>p > a { color: red }</style>"
      "</head><body>";
  // The size is checked before a section is added, so the page ends up past `bytes` by up to one
  // section and the closing tags.
  for (int section = 0; page.size() < bytes; ++section) {
    const std::string n = std::to_string(section);
    page += "<section class='block s" + n + "'><h2>Section " + n + "</h2><ul>";
    for (int i = 0; i < 8; ++i)
      page += "<li><a href='/p?a=" + n + "&amp;b=" + std::to_string(i) + "'>Entry</a></li>";
    page += "</ul>";
    for (int i = 0; i < 4; ++i) {
      page +=
          "<p title=\"it's\">Some words of text &amp; more &lt;words&gt;, then <a href='/x'>a link</a>"
          "<br><img src=a.png alt=''>.</p>";
    }
    page += "<!-- end of section --></section>";
  }
  page += "</body></html>";
  return page;
}

void renderPage(benchmark::State& state) {
  // Building and parsing the page happen once, before the loop, so the timing covers rendering and
  // the allocation of its string only.
  const std::unique_ptr<Document> document = ParseDocument(makePage(10 << 20));
  std::size_t size = 0;
  for (auto _ : state) {
    std::string out = Render(*document->root());
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // The rate counts bytes of output, not of the page parsed. The two differ: `it's` is written as
  // `it&#39;s`, `<br>` as `<br/>`, and `lang=de` gains quotes.
  state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations());
}
BENCHMARK(renderPage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarn::html

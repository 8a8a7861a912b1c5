// The page pipeline on synthetic pages of 1,000 to 100,000 texts. The time
// per text ("per_text") should stay flat as the page grows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "libraries/markup/html/parser/parser.h"
#include "libraries/utilities/log/log.h"
#include "source/template/steps.h"
#include "source/util/id.h"

namespace zarn::prepare {
namespace {

// One container holding every item, so that the short texts between the
// items have a parent as large as the page: a paragraph with a distinct
// text and a link, a "|" between items (no key: an internal id each), and
// a repeated text every tenth item.
std::string syntheticPage(int texts) {
  std::string page = "<!DOCTYPE html><html lang=\"en\"><head><title>Bench</title></head><body><div>";
  int made = 0;
  for (int item = 0; made < texts; ++item) {
    const std::string number = std::to_string(item);
    page += "<p>Paragraph text number " + number + " <a href=\"p" + number + ".html\">link " + number +
            "</a></p>";
    made += 2;
    if (made < texts) {
      page += item % 10 == 0 ? "<p>Read more</p>" : "|";
      ++made;
    }
  }
  page += "</div></body></html>";
  return page;
}

void BM_PreparePage(benchmark::State& state) {
  const int texts = static_cast<int>(state.range(0));
  const std::string page = syntheticPage(texts);
  std::vector<std::string> lines;
  log::CaptureForTesting(&lines);
  for (auto _ : state) {
    state.PauseTiming();
    auto document = html::ParseDocument(page);
    types::PageData entry;
    lines.clear();
    util::ResetInternalIdCounterForTesting();
    state.ResumeTiming();
    preparePage(*document->root(), entry);
    benchmark::DoNotOptimize(entry.Text.data());
    state.PauseTiming();
    document.reset();
    state.ResumeTiming();
  }
  log::CaptureForTesting(nullptr);
  state.counters["per_text"] =
      benchmark::Counter(static_cast<double>(texts),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PreparePage)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarn::prepare

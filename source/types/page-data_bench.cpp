// Reading and writing a data file of 10,000 pages with 50 texts each.
#include <benchmark/benchmark.h>

#include <string>

#include "source/types/page-data-direct.h"
#include "source/types/page-data.h"

namespace zarn::types {
namespace {

// The data is the same on each run, so timings can be compared. The texts hold ": ", which a plain
// YAML scalar cannot contain, and five of the 50 (t = 0, 10, 20, 30, 40) also have a second line.
PageDataStorage makeStorage() {
  PageDataStorage storage;
  for (int p = 0; p < 10000; ++p) {
    // The map orders its keys by bytes, with page10.html before page2.html, so the writer has to
    // reorder them to reach the natural order.
    PageData& page = storage["page" + std::to_string(p) + ".html"];
    page.Export = "en/page" + std::to_string(p) + ".html";
    page.Lang = "en";
    page.Title = "Page number " + std::to_string(p);
    page.Meta["description"] = "A page about the number " + std::to_string(p);
    for (int t = 0; t < 50; ++t) {
      std::string text =
          "Some text of paragraph " + std::to_string(t) + " on this page, with words: and more";
      if (t % 10 == 0) text += "\nand a second line";
      page.Text.push_back({std::move(text), "id" + std::to_string(1000 + t)});
    }
  }
  return storage;
}

// Built on the first call and then shared by reference, so the pages are made once per process.
const PageDataStorage& storage() {
  static const PageDataStorage kStorage = makeStorage();
  return kStorage;
}

const std::string& file() {
  static const std::string kFile = *WritePageDataStorage(storage());
  return kFile;
}

void BM_WritePageDataStorage(benchmark::State& state) {
  const PageDataStorage& pages = storage();
  for (auto _ : state) {
    auto text = WritePageDataStorage(pages);
    benchmark::DoNotOptimize(text);
  }
  // The first call of file() encodes the storage, which happens here after the timed loop. The
  // rate is in bytes of YAML text produced.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file().size()));
}
BENCHMARK(BM_WritePageDataStorage)->Unit(benchmark::kMillisecond);

void BM_ReadPageDataStorage(benchmark::State& state) {
  // Fetched before the loop, so that building and encoding the pages is not timed.
  const std::string& text = file();
  for (auto _ : state) {
    auto pages = ReadPageDataStorage(text);
    benchmark::DoNotOptimize(pages);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadPageDataStorage)->Unit(benchmark::kMillisecond);

// The same file through libyaml's parser and the node tree, for comparison.
void BM_ReadPageDataStorageGeneral(benchmark::State& state) {
  const std::string& text = file();
  for (auto _ : state) {
    auto pages = ReadPageDataStorageGeneral(text);
    benchmark::DoNotOptimize(pages);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadPageDataStorageGeneral)->Unit(benchmark::kMillisecond);

void BM_NaturalLess(benchmark::State& state) {
  // The names first differ at 3 against 4 inside the number, so the comparison has to weigh the
  // whole digit runs, 1234 against 1240.
  const std::string a = "page1234.html";
  const std::string b = "page1240.html";
  for (auto _ : state) benchmark::DoNotOptimize(NaturalLess(a, b));
}
BENCHMARK(BM_NaturalLess);

}  // namespace
}  // namespace zarn::types

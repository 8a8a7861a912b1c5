// Transform on the expressions that preparation writes into templates and on
// a ten-command chain, over a page dataset of realistic size. Reports
// evaluations per second and heap allocations per evaluation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>

#include "libraries/utilities/data/transformer.h"

namespace {

std::size_t allocations = 0;

}  // namespace

// The replacement pair is malloc/free; GCC's check sees only the free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using zarn::DataValue;

DataValue text(std::string value) { return DataValue::Text(std::move(value)); }

// About what page generation builds for a content page: forty texts, a
// dozen images and anchors, three meta entries and two translation blocks.
DataValue::Dataset pageDataset() {
  auto dataset = std::make_shared<DataValue::Map>();
  DataValue::Map& d = *dataset;
  d["lang"] = text("de");
  d["title"] = text("Willkommen auf unserer Seite");
  d["meta"] = DataValue::AnyMap({{"description", text("Eine Seite über das Wandern in den Bergen")},
                                 {"keywords", text("wandern, berge, touren")},
                                 {"author", text("Redaktion")}});
  DataValue::Map images;
  DataValue::Map anchors;
  for (int i = 0; i < 12; ++i) {
    const std::string id = "id" + std::to_string(1000 + i);
    images[id] = DataValue::AnyMap({{"source", text("images/photo-" + std::to_string(i) + ".jpg")},
                                    {"alt", text("Ein Bild vom Gipfel Nummer " + std::to_string(i))},
                                    {"title", text("Gipfel " + std::to_string(i))},
                                    {"id", text(id)}});
    anchors[id] = DataValue::AnyMap({{"href", text("/de/touren/tour-" + std::to_string(i) + ".html")},
                                     {"hreflang", text("de")},
                                     {"title", text("Tour " + std::to_string(i))},
                                     {"id", text(id)}});
  }
  d["images"] = DataValue::AnyMap(std::move(images));
  d["anchors"] = DataValue::AnyMap(std::move(anchors));
  DataValue::Map texts;
  for (int i = 0; i < 40; ++i) {
    texts["absatz-" + std::to_string(i)] = DataValue::AnyMap(
        {{"text", text("Ein Absatz mit etwas längerem Text über Wege, Hütten und Aussichten, Nummer " +
                       std::to_string(i) + ".")}});
  }
  texts["welcome-to-our-site"] = DataValue::AnyMap({{"text", text("Willkommen auf unserer Seite")}});
  d["text"] = DataValue::AnyMap(std::move(texts));
  d["translations"] = DataValue::TextMap(
      {{"id1100", DataValue::FromTextTextMap({{"content", R"({"de":"Hallo","en":"Hello"})"}})},
       {"id1101", DataValue::FromTextTextMap({{"content", R"({"de":"Tschüss","en":"Bye"})"}})}});
  return dataset;
}

void runTransform(benchmark::State& state, const char* expression) {
  auto transformer = zarn::data::NewTransformer(pageDataset());
  // Warm the token pool and the segment buffers.
  if (!transformer->Transform(expression)) {
    state.SkipWithError("expression failed");
    return;
  }
  const std::size_t before = allocations;
  for (auto _ : state) {
    auto result = transformer->Transform(expression);
    benchmark::DoNotOptimize(result);
  }
  const double count = static_cast<double>(allocations - before);
  state.counters["evaluations"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocs/eval"] = count / static_cast<double>(state.iterations());
}

void BM_PathText(benchmark::State& state) { runTransform(state, "path:text.welcome-to-our-site.text"); }
// The same lookup through the scanner (a leading space keeps it off the
// plain-path shortcut), and viewed in place instead of copied.
void BM_PathTextScanned(benchmark::State& state) {
  runTransform(state, " path:text.welcome-to-our-site.text");
}
void BM_PathTextViewed(benchmark::State& state) {
  auto transformer = zarn::data::NewTransformer(pageDataset());
  const std::size_t before = allocations;
  for (auto _ : state) {
    auto result = transformer->Evaluate("path:text.welcome-to-our-site.text");
    benchmark::DoNotOptimize(result);
  }
  state.counters["allocs/eval"] =
      static_cast<double>(allocations - before) / static_cast<double>(state.iterations());
}
void BM_PathImageSource(benchmark::State& state) { runTransform(state, "path:images.id1003.source"); }
void BM_TenCommandChain(benchmark::State& state) {
  runTransform(state, R"(path:text.absatz-7.text|trim|tolower|ucfirst|prefix:"» "|suffix:" «"|replace:a:"ä")"
                      R"(|length|add:1|tostring)");
}

// A transformer is made per page and per repeated copy of an element: its
// construction and first evaluation (which sorts the vocabulary's index).
void BM_NewTransformer(benchmark::State& state) {
  const auto dataset = pageDataset();
  const std::size_t before = allocations;
  for (auto _ : state) {
    auto transformer = zarn::data::NewTransformer(dataset);
    auto result = transformer->Transform("path:lang");
    benchmark::DoNotOptimize(result);
  }
  state.counters["allocs/new"] =
      static_cast<double>(allocations - before) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_PathText);
BENCHMARK(BM_PathTextScanned);
BENCHMARK(BM_PathTextViewed);
BENCHMARK(BM_PathImageSource);
BENCHMARK(BM_TenCommandChain);
BENCHMARK(BM_NewTransformer);

}  // namespace

// GetValue is called by the expression language for every directive of every
// page, so a read must cost a few map look-ups and one copy of the value found.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "libraries/utilities/pathaccess/pathaccess.h"

namespace zarn::pathaccess {
namespace {

// A page dataset of the usual shape: many text records under "text".
DataValue pageDataset(int texts) {
  DataValue::Map text;
  for (int i = 0; i < texts; ++i) {
    DataValue::Map record;
    record.emplace("text", DataValue::Text("Some visible text of paragraph " + std::to_string(i)));
    text.emplace("id" + std::to_string(1000 + i), DataValue::TextMap(std::move(record)));
  }
  DataValue::Map top;
  top.emplace("title", DataValue::Text("Title"));
  top.emplace("text", DataValue::TextMap(std::move(text)));
  top.emplace("images", DataValue::FromList({DataValue::FromTextTextMap({{"src", "a.png"}})}));
  return DataValue::DatasetHandle(std::make_shared<DataValue::Map>(std::move(top)));
}

void BM_GetValueText(benchmark::State& state) {
  const DataValue dataset = pageDataset(static_cast<int>(state.range(0)));
  const std::string path = "text.id" + std::to_string(1000 + state.range(0) / 2) + ".text";
  for (auto _ : state) {
    auto value = GetValue(dataset, path);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_GetValueText)->Arg(10)->Arg(1000)->Arg(100000);

void BM_GetValueThroughList(benchmark::State& state) {
  const DataValue dataset = pageDataset(10);
  for (auto _ : state) {
    auto value = GetValue(dataset, "images.0.src");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_GetValueThroughList);

void BM_GetValueMissing(benchmark::State& state) {
  const DataValue dataset = pageDataset(1000);
  for (auto _ : state) {
    auto value = GetValue(dataset, "text.nope.text");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_GetValueMissing);

}  // namespace
}  // namespace zarn::pathaccess

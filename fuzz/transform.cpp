// Fuzz target: evaluate the input as a pipe expression over a fixed page
// dataset (the shape page generation builds, plus values of the other kinds
// that repetition brings in), then write the result as text and as JSON.
// Errors are results; crashes, leaks and hangs are the findings. Results
// may grow to the evaluator's size limit by design (strrepeat, strpad);
// writing those out again only measures the sanitizers' speed, so results
// above kMaxWritten are not written. Evaluate must agree with Transform,
// and a "path:" expression must give what it gives when a leading blank
// sends it through the scanner (plain paths skip it); a difference traps.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/utilities/data/transformer.h"
#include "libraries/utilities/json/json.h"
#include "libraries/utilities/value/data-value.h"

namespace {

using zarn::DataValue;
using Map = DataValue::Map;

DataValue text(const char* value) { return DataValue::Text(value); }

Map pageDataset() {
  Map d;
  d["lang"] = text("de");
  d["title"] = text(
      "Willkommen & <Gr\xC3\xBC\xC3\x9F"
      "e>");
  d["meta"] = DataValue::AnyMap({{"description", text("Eine Seite")}, {"keywords", text("a, b, c")}});
  d["images"] = DataValue::AnyMap(
      {{"img1",
        DataValue::AnyMap(
            {{"source", text("a.png")}, {"alt", text("Alt")}, {"title", text("T")}, {"id", text("img1")}})}});
  d["anchors"] = DataValue::AnyMap({{"a1", DataValue::AnyMap({{"href", text("/x?a=1&b=2")},
                                                              {"hreflang", text("en")},
                                                              {"title", text("X")},
                                                              {"id", text("a1")}})}});
  d["text"] = DataValue::AnyMap({{"willkommen", DataValue::AnyMap({{"text", text("Willkommen")}})},
                                 {"zahl", DataValue::AnyMap({{"text", text("42")}})}});
  d["translations"] = DataValue::TextMap(
      Map({{"t1", DataValue::FromTextTextMap({{"content", R"({"de":"Hallo","n":[1,2.5,null,true]})"}})}}));
  d["number"] = DataValue::Integer(7);
  d["float"] = DataValue::Float(-2.5);
  d["yes"] = DataValue::Boolean(true);
  d["nothing"] = DataValue::Null();
  d["words"] = DataValue::FromTextList({"a", "b", "c"});
  d["list"] =
      DataValue::FromList({DataValue::AnyMap({{"b", DataValue::Integer(1)}}), DataValue::Null(), text("x")});
  return d;
}

constexpr std::size_t kMaxWritten = std::size_t{1} << 20;

bool isNaN(const DataValue& value) {
  return value.kind() == DataValue::Kind::Float && std::isnan(value.AsFloat());
}

// NaN equals nothing, itself included: two NaN results are the same.
bool same(const zarn::Result<DataValue>& a, const zarn::Result<DataValue>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return a.error() == b.error();
  return *a == *b || (isNaN(*a) && isNaN(*b));
}

// Evaluates with a transformer of its own, with the errors it collected.
// The dataset is shared: a result that is the dataset itself compares by
// identity.
struct Outcome {
  zarn::Result<DataValue> result;
  std::vector<zarn::Error> errors;
};

Outcome transformed(const DataValue::Dataset& dataset, std::string_view expression, bool evaluate) {
  zarn::data::Transformer transformer(dataset);
  Outcome outcome{zarn::Result<DataValue>(DataValue::Null()), {}};
  if (evaluate) {
    auto evaluated = transformer.Evaluate(expression);
    outcome.result = evaluated ? zarn::Result<DataValue>(evaluated->Take())
                               : zarn::Result<DataValue>(std::unexpected(evaluated.error()));
  } else {
    outcome.result = transformer.Transform(expression);
  }
  outcome.errors = transformer.Errors();
  return outcome;
}

bool same(const Outcome& a, const Outcome& b) { return same(a.result, b.result) && a.errors == b.errors; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view expression(reinterpret_cast<const char*>(data), size);
  static const Map kDataset = pageDataset();
  const auto dataset = std::make_shared<Map>(kDataset);
  const Outcome outcome = transformed(dataset, expression, false);
  const zarn::Result<DataValue>& result = outcome.result;
  if (result && result->IsText() && result->AsText().size() > kMaxWritten) return 0;
  if (result) {
    (void)zarn::ToText(*result);
    (void)zarn::json::Encode(*result);
  }
  if (!same(outcome, transformed(dataset, expression, true))) __builtin_trap();
  if (expression.starts_with("path:")) {
    const std::string scanned = " " + std::string(expression);
    if (!same(outcome, transformed(dataset, scanned, false))) __builtin_trap();
  }
  return 0;
}

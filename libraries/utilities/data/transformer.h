// The pipe-expression evaluator.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libraries/utilities/error/error.h"
#include "libraries/utilities/value/data-value.h"

namespace zarn::data {

// The result of Transformer::Evaluate: a value that the evaluation made, or
// a value or text element found in the dataset, which is viewed in place
// instead of copied. A view is valid only until the dataset changes; Take()
// gives a value that owns its data.
class Evaluated {
 public:
  explicit Evaluated(DataValue value) : owned_(std::move(value)), value_(&owned_) {}
  static Evaluated Viewing(const DataValue& value) { return Evaluated(&value, nullptr); }
  static Evaluated ViewingText(const std::string& text) { return Evaluated(nullptr, &text); }
  Evaluated(Evaluated&& other) noexcept;
  Evaluated& operator=(Evaluated&&) = delete;
  Evaluated(const Evaluated&) = delete;
  Evaluated& operator=(const Evaluated&) = delete;
  ~Evaluated() = default;

  DataValue::Kind kind() const { return text_ != nullptr ? DataValue::Kind::Text : value_->kind(); }
  bool IsText() const { return kind() == DataValue::Kind::Text; }
  bool IsNull() const { return kind() == DataValue::Kind::Null; }
  // The text of a text result.
  std::string_view Text() const { return text_ != nullptr ? *text_ : value_->AsText(); }
  // The value; for a viewed text element, a copy made on first use.
  const DataValue& Value() const;
  // An owned value, moved out or copied; the result is spent afterwards.
  DataValue Take();

 private:
  Evaluated(const DataValue* value, const std::string* text) : value_(value), text_(text) {}

  mutable DataValue owned_;
  mutable const DataValue* value_ = nullptr;  // &owned_ when owned
  const std::string* text_ = nullptr;         // a viewed text element
};

class Transformer {
 public:
  // `dataset` is shared, not owned: the caller may add and remove entries
  // between evaluations and every evaluation sees the map as it is then.
  explicit Transformer(DataValue::Dataset dataset);
  ~Transformer();
  Transformer(const Transformer&) = delete;
  Transformer& operator=(const Transformer&) = delete;

  // Evaluates one expression; the value owns its data.
  Result<DataValue> Transform(std::string_view expression);
  // Evaluates like Transform, but a result that is a value of the dataset
  // is viewed, not copied (see Evaluated); the same values and errors.
  Result<Evaluated> Evaluate(std::string_view expression);
  const DataValue::Dataset& Dataset() const;
  // Errors collected without failing an evaluation ("index not found: x").
  const std::vector<Error>& Errors() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::unique_ptr<Transformer> NewTransformer(DataValue::Dataset dataset);

}  // namespace zarn::data

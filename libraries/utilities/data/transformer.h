// The pipe-expression evaluator.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "libraries/utilities/error/error.h"
#include "libraries/utilities/value/data-value.h"

namespace zarn::data {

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
  const DataValue::Dataset& Dataset() const;
  // Errors collected without failing an evaluation ("index not found: x").
  const std::vector<Error>& Errors() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::unique_ptr<Transformer> NewTransformer(DataValue::Dataset dataset);

}  // namespace zarn::data

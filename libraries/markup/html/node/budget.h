// The memory budget of a page: how far the tree of one page (a template
// being generated, a page being modified, synced or cut) may grow beyond
// what it was made from. Repetition, expression results, inserted
// fragments and copies grow trees by factors that small inputs choose;
// the steps that grow a tree check its document against the budget and
// stop with an error past it.
#pragma once

#include <cstddef>
#include <string_view>

#include "libraries/markup/html/node/node.h"
#include "libraries/utilities/error/error.h"

namespace zarn::html {

// A page may take 64 times the bytes of its input plus 64 MiB.
inline constexpr std::size_t kBudgetInputFactor = 64;
inline constexpr std::size_t kBudgetBaseBytes = std::size_t{64} << 20;

class MemoryBudget {
 public:
  // The budget for a page made from `inputBytes` bytes (its template or
  // page file, and the data or fragments put into it).
  explicit MemoryBudget(std::size_t inputBytes);

  std::size_t Limit() const { return limit_; }
  bool Exceeded(const Document& document) const { return document.Footprint() > limit_; }
  // "memory budget of N MiB (64 times the input of M bytes plus 64 MiB)
  // exceeded by <what>".
  Error ExceededError(std::string_view what) const;

 private:
  std::size_t input_;
  std::size_t limit_;
};

}  // namespace zarn::html

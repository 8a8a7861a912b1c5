/*
 * Computes a page's memory limit from its input size and words the error for a page that has
 * outgrown it.
 */
#include "libraries/markup/html/node/budget.h"

#include <limits>
#include <string>

namespace zarn::html {

MemoryBudget::MemoryBudget(std::size_t inputBytes) : input_(inputBytes) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  // Tested by division, because the product could wrap to a tiny limit; such huge inputs get the
  // largest value instead. An input of 1 MiB gives 64 + 64 = 128 MiB.
  limit_ = inputBytes > (kMax - kBudgetBaseBytes) / kBudgetInputFactor
               ? kMax
               : inputBytes * kBudgetInputFactor + kBudgetBaseBytes;
}

Error MemoryBudget::ExceededError(std::string_view what) const {
  std::string message = "memory budget of ";
  message += std::to_string((limit_ + (std::size_t{1} << 20) - 1) >> 20);
  message += " MiB (";
  message += std::to_string(kBudgetInputFactor);
  message += " times the input of ";
  message += std::to_string(input_);
  message += " bytes plus ";
  message += std::to_string(kBudgetBaseBytes >> 20);
  message += " MiB) exceeded by ";
  message += what;
  return Error(std::move(message));
}

}  // namespace zarn::html

// Summaries of repeated measurements.
#pragma once

#include <cstdint>
#include <vector>

namespace zarn::bench {

struct Summary {
  std::int64_t median = 0;  // the middle sample; the mean of the two middle ones for an even count
  std::int64_t min = 0;
  std::int64_t max = 0;
};

// Summary of `samples`; all zero when there are none.
Summary Summarise(std::vector<std::int64_t> samples);

}  // namespace zarn::bench

/*
 * Sorts its own copy of the samples, so the caller's order stays, and reads the summary off the
 * sorted positions.
 */
#include "bench/samples.h"

#include <algorithm>

namespace zarn::bench {

Summary Summarise(std::vector<std::int64_t> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  const std::size_t middle = samples.size() / 2;
  Summary summary;
  // Adding half the gap avoids summing two large samples.
  summary.median = samples.size() % 2 == 1
                       ? samples[middle]
                       : samples[middle - 1] + (samples[middle] - samples[middle - 1]) / 2;
  summary.min = samples.front();
  summary.max = samples.back();
  return summary;
}

}  // namespace zarn::bench

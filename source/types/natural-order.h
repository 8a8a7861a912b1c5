// Sorting by the natural order of the data file's keys. Internal to
// source/types.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "source/types/page-data.h"

namespace zarn::types {

// Sorts `items` by NaturalLess of key(item), stably. A bottom-up merge sort:
// it stays within bounds whatever the comparison answers, so that no key can
// make it misbehave.
template <class T, class KeyOf>
void SortNatural(std::vector<T>& items, KeyOf key) {
  const std::size_t n = items.size();
  if (n < 2) return;
  std::vector<T> buffer(n);
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t low = 0; low < n; low += 2 * width) {
      const std::size_t middle = std::min(low + width, n);
      const std::size_t high = std::min(low + 2 * width, n);
      std::size_t i = low;
      std::size_t j = middle;
      std::size_t k = low;
      while (i < middle && j < high) {
        buffer[k++] =
            NaturalLess(key(items[j]), key(items[i])) ? std::move(items[j++]) : std::move(items[i++]);
      }
      while (i < middle) buffer[k++] = std::move(items[i++]);
      while (j < high) buffer[k++] = std::move(items[j++]);
    }
    items.swap(buffer);
  }
}

}  // namespace zarn::types

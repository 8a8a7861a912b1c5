// Random storages for the tests: texts joined from the awkward pieces of the
// YAML tests and translations nested a few levels deep.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "libraries/utilities/value/data-value.h"
#include "libraries/utilities/yaml/awkward-texts.h"
#include "source/types/page-data.h"

namespace zarn::types {

// Builds random page storages from one seeded generator. storage() fills the pages, taking its
// strings from text() and its translation blocks from map(), which calls value() for each entry;
// value() calls map() or itself to nest. All draws come from the same random_, so adding, dropping
// or reordering one changes everything generated after it for a given seed.
class StorageGenerator {
 public:
  explicit StorageGenerator(unsigned seed) : random_(seed) {}

  std::string text() { return yaml::AwkwardText(random_); }

  DataValue value(int depth) {
    // Past depth 3 the remainder stays below 6, so the list and map cases are out of reach and the
    // recursion ends.
    switch (random_() % (depth > 3 ? 6 : 8)) {
      case 0:
        return DataValue::Null();
      case 1:
        return DataValue::Boolean(random_() % 2 == 0);
      case 2:
        // Shifts a 32-bit draw to the range -2147483648 to 2147483647.
        return DataValue::Integer(static_cast<std::int64_t>(random_()) - (1LL << 31));
      case 3: {
        // Integral floats are written without a decimal point and read back
        // as integers (the same JSON); keep to fractional ones here.
        const double f = std::ldexp(static_cast<double>(random_()) + 0.5, -static_cast<int>(random_() % 40));
        // f is never integral: the added half survives the division by a power of two. A draw of 5
        // with exponent -1 gives 5.5 / 2 = 2.75.
        return DataValue::Float(random_() % 2 ? f : -f);
      }
      case 4:
      case 5:
        return DataValue::Text(text());
      case 6: {
        DataValue::List list;
        const int n = static_cast<int>(random_() % 4);
        for (int i = 0; i < n; ++i) list.push_back(value(depth + 1));
        return DataValue::FromList(std::move(list));
      }
      default:
        return DataValue::TextMap(map(depth + 1));
    }
  }

  DataValue::Map map(int depth) {
    DataValue::Map m;
    const int n = static_cast<int>(random_() % 4);
    for (int i = 0; i < n; ++i) m.emplace(text(), value(depth));
    return m;
  }

  PageDataStorage storage() {
    PageDataStorage storage;
    const int pages = static_cast<int>(random_() % 4);
    for (int p = 0; p < pages; ++p) {
      // A repeated key yields the same page again: its three texts are overwritten, while its
      // lists grow further.
      PageData& page = storage[text()];
      page.Export = text();
      page.Lang = text();
      page.Title = text();
      // The count is drawn once, in the initializer, giving 0 to 2 rounds.
      for (int i = static_cast<int>(random_() % 3); i > 0; --i) page.Meta[text()] = text();
      for (int i = static_cast<int>(random_() % 3); i > 0; --i)
        page.Images.push_back({text(), text(), text(), text()});
      for (int i = static_cast<int>(random_() % 3); i > 0; --i) {
        page.Anchors.push_back({text(), text(), text(), text()});
      }
      for (int i = static_cast<int>(random_() % 4); i > 0; --i) page.Text.push_back({text(), text()});
      for (int i = static_cast<int>(random_() % 3); i > 0; --i) {
        // The block is a map even when empty, never null. With values at depths 0 to 3 able to
        // nest, it holds at most five levels of containers, itself included.
        page.Translations.push_back({text(), text(), DataValue::TextMap(map(0))});
      }
      for (int i = static_cast<int>(random_() % 3); i > 0; --i) page.Modifications.Remove.push_back(text());
      for (int i = static_cast<int>(random_() % 2); i > 0; --i)
        page.Modifications.Add.push_back({text(), text()});
      for (int i = static_cast<int>(random_() % 2); i > 0; --i) {
        page.Modifications.SetAttribute.push_back({text(), text(), text()});
      }
    }
    return storage;
  }

 private:
  std::mt19937 random_;
};

}  // namespace zarn::types

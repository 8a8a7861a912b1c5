// Random storages for the tests: texts built from pieces of every awkward
// class (quotes, colons, hashes, blanks at either end, line breaks, control
// and Unicode characters, words and numbers that read as other types) and
// translations nested a few levels deep.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "libraries/utilities/value/data-value.h"
#include "source/types/page-data.h"

namespace zarn::types {

class StorageGenerator {
 public:
  explicit StorageGenerator(unsigned seed) : random_(seed) {}

  std::string text() {
    static const std::string kPieces[] = {
        "word",
        "Zürich",
        " ",
        "  ",
        "\t",
        "\n",
        "\n\n",
        ": ",
        ":",
        "#",
        " #",
        "- ",
        "-",
        "?",
        "'",
        "\"",
        "\\",
        "[",
        "]",
        "{",
        "}",
        ",",
        "|",
        ">",
        "*",
        "&",
        "!",
        "%",
        "@",
        "`",
        "0",
        "42",
        "3.5",
        "1e3",
        "0x1F",
        ".inf",
        "~",
        "null",
        "true",
        "yes",
        "No",
        "off",
        "y",
        "...",
        "---",
        "\r",
        "\x01",
        "\x7F",
        "\xE2\x80\xA8",
        "\xEF\xBB\xBF",
        "\xC2\x85",
        "\xF0\x9F\x98\x80",
        "日本",
        "a\tb",
        "  \n",
        "\n  x",
        "2024-05-31",
        "<p class=\"x\">",
        "&amp;",
        "12:30",
    };
    std::string out;
    const int count = static_cast<int>(random_() % 5);
    for (int i = 0; i < count; ++i) out += kPieces[random_() % std::size(kPieces)];
    return out;
  }

  DataValue value(int depth) {
    switch (random_() % (depth > 3 ? 6 : 8)) {
      case 0:
        return DataValue::Null();
      case 1:
        return DataValue::Boolean(random_() % 2 == 0);
      case 2:
        return DataValue::Integer(static_cast<std::int64_t>(random_()) - (1LL << 31));
      case 3: {
        // Integral floats are written without a decimal point and read back
        // as integers (the same JSON); keep to fractional ones here.
        const double f = std::ldexp(static_cast<double>(random_()) + 0.5, -static_cast<int>(random_() % 40));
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
      PageData& page = storage[text()];
      page.Export = text();
      page.Lang = text();
      page.Title = text();
      for (int i = static_cast<int>(random_() % 3); i > 0; --i) page.Meta[text()] = text();
      for (int i = static_cast<int>(random_() % 3); i > 0; --i)
        page.Images.push_back({text(), text(), text(), text()});
      for (int i = static_cast<int>(random_() % 3); i > 0; --i) {
        page.Anchors.push_back({text(), text(), text(), text()});
      }
      for (int i = static_cast<int>(random_() % 4); i > 0; --i) page.Text.push_back({text(), text()});
      for (int i = static_cast<int>(random_() % 3); i > 0; --i) {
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

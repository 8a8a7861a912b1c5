// Property: for any storage, write then read gives back the same records,
// and writing those again gives the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "source/types/page-data.h"

namespace zarn::types {
namespace {

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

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

TEST(PageDataRoundTrip, WriteReadWrite) {
  Generator generator(7);
  for (int round = 0; round < 400; ++round) {
    const PageDataStorage storage = generator.storage();
    auto first = WritePageDataStorage(storage);
    ASSERT_TRUE(first) << first.error().message;
    auto read = ReadPageDataStorage(*first);
    ASSERT_TRUE(read) << read.error().message << "\n" << *first;
    ASSERT_EQ(*read, storage) << *first;
    auto second = WritePageDataStorage(*read);
    ASSERT_TRUE(second);
    ASSERT_EQ(*second, *first);
  }
}

TEST(PageDataRoundTrip, SpecialNumbers) {
  PageData page;
  page.Translations.push_back({"n", "",
                               DataValue::TextMap({
                                   {"big", DataValue::Float(1e300)},
                                   {"tiny", DataValue::Float(-2.5e-12)},
                                   {"inf", DataValue::Float(INFINITY)},
                                   {"min", DataValue::Integer(INT64_MIN)},
                                   {"wide", DataValue::Float(1e20)},
                               })});
  auto text = WritePageDataStorage({{"p", page}});
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("big: 1e+300\n"), std::string::npos) << *text;
  EXPECT_NE(text->find("wide: 100000000000000000000\n"), std::string::npos) << *text;
  auto read = ReadPageDataStorage(*text);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->at("p"), page);
}

// Damaged files (bytes replaced, dropped or repeated) either read or fail
// with a message; none may crash the reader.
TEST(PageDataRoundTrip, DamagedFilesFailCleanly) {
  Generator generator(11);
  std::mt19937 random(5);
  const char kBytes[] = {':', '-', ' ', '\n', '\t', '\'', '"',  '&',   '*',
                         '!', '|', '>', '[',  '{',  '#',  '\0', '\xFF'};
  for (int round = 0; round < 300; ++round) {
    std::string text = *WritePageDataStorage(generator.storage());
    if (text.size() < 2) continue;
    for (int edit = static_cast<int>(random() % 4); edit >= 0; --edit) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          text[at] = kBytes[random() % std::size(kBytes)];
          break;
        case 1:
          text.erase(at, 1 + random() % 8);
          break;
        default:
          text.insert(at, text.substr(at, 1 + random() % 16));
          break;
      }
      if (text.empty()) break;
    }
    auto read = ReadPageDataStorage(text);
    if (!read) {
      EXPECT_TRUE(read.error().message.starts_with("yaml: ")) << read.error().message;
    }
  }
}

}  // namespace
}  // namespace zarn::types

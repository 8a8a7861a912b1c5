// Property: for any storage, write then read gives back the same records,
// and writing those again gives the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "libraries/utilities/pool/pool.h"
#include "source/types/page-data-generator.h"
#include "source/types/page-data.h"

namespace zarn::types {
namespace {

TEST(PageDataRoundTrip, WriteReadWrite) {
  StorageGenerator generator(7);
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

// Entries written in parts side by side, or one by one beforehand, and
// joined give the bytes of the file written at once, and the failure of the
// first failing entry.
TEST(PageDataRoundTrip, WrittenInPartsAsAtOnce) {
  StorageGenerator generator(13);
  pool::SetJobsForTesting(4);
  {
    // No entry at all.
    std::vector<std::string> parts;
    const auto pieces = WritePageDataStorageParts({}, {}, parts);
    ASSERT_TRUE(pieces);
    std::string joined;
    for (const std::string_view piece : *pieces) joined.append(piece);
    EXPECT_EQ(joined, *WritePageDataStorage({}));
  }
  for (int round = 0; round < 200; ++round) {
    // Up to 18 entries.
    PageDataStorage storage;
    for (int i = 0; i < 6; ++i) storage.merge(generator.storage());
    if (round % 10 == 9 && !storage.empty()) {
      // Failing entries: the first in the file's order is reported.
      auto middle = std::next(storage.begin(), static_cast<std::ptrdiff_t>(storage.size() / 2));
      const auto handle = [] { return DataValue::DatasetHandle(std::make_shared<DataValue::Map>()); };
      middle->second.Translations.push_back({"middle", "", handle()});
      storage.rbegin()->second.Translations.push_back({"last", "", handle()});
    }
    const auto whole = WritePageDataStorageInParts(storage, 1);
    const std::size_t count = storage.size();
    for (const std::size_t parts : {std::size_t{2}, std::size_t{3}, std::size_t{7}, count, count + 5}) {
      const auto joined = WritePageDataStorageInParts(storage, parts);
      ASSERT_EQ(joined.has_value(), whole.has_value()) << parts;
      if (whole) {
        ASSERT_EQ(*joined, *whole) << parts;
      } else {
        ASSERT_EQ(joined.error().message, whole.error().message) << parts;
      }
    }
    const auto chosen = WritePageDataStorage(storage);
    ASSERT_EQ(chosen.has_value(), whole.has_value());
    if (whole) {
      ASSERT_EQ(*chosen, *whole);
    }
    // Entries written one by one beforehand (those that can be) and taken
    // as they are, among entries encoded with the file: none, all, every
    // other one from the first or the second, the first, the last.
    for (int pattern = 0; pattern < 6; ++pattern) {
      std::map<std::string, std::string, std::less<>> given;
      std::size_t index = 0;
      for (const auto& [key, page] : storage) {
        const bool chosenEntry = pattern == 1 || (pattern == 2 && index % 2 == 0) ||
                                 (pattern == 3 && index % 2 == 1) || (pattern == 4 && index == 0) ||
                                 (pattern == 5 && index + 1 == count);
        ++index;
        if (!chosenEntry) continue;
        if (auto entry = WritePageDataEntry(key, page)) given.emplace(key, std::move(*entry));
      }
      std::vector<std::string> parts;
      const auto pieces = WritePageDataStorageParts(
          storage,
          [&](std::string_view key) -> const std::string* {
            const auto found = given.find(key);
            return found == given.end() ? nullptr : &found->second;
          },
          parts);
      ASSERT_EQ(pieces.has_value(), whole.has_value()) << pattern;
      if (!whole) {
        ASSERT_EQ(pieces.error().message, whole.error().message) << pattern;
        continue;
      }
      std::string joined;
      for (const std::string_view piece : *pieces) joined.append(piece);
      ASSERT_EQ(joined, *whole) << pattern;
    }
  }
  pool::SetJobsForTesting(1);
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
                                   {"zero", DataValue::Float(-0.0)},
                               })});
  auto text = WritePageDataStorage({{"p", page}});
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("big: 1e+300\n"), std::string::npos) << *text;
  EXPECT_NE(text->find("wide: 100000000000000000000\n"), std::string::npos) << *text;
  // "-0" would read back as the integer 0.
  EXPECT_NE(text->find("zero: -0.0\n"), std::string::npos) << *text;
  auto read = ReadPageDataStorage(*text);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->at("p"), page);
  EXPECT_TRUE(std::signbit(read->at("p").Translations[0].KeyValues.AsMap().at("zero").AsFloat()));
}

// Damaged files (bytes replaced, dropped or repeated) either read or fail
// with a message; none may crash the reader.
TEST(PageDataRoundTrip, DamagedFilesFailCleanly) {
  StorageGenerator generator(11);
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

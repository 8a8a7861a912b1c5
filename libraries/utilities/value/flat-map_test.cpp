#include "libraries/utilities/value/flat-map.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {
namespace {

using Reference = std::map<std::string, int, std::less<>>;

// Keys where byte order is easy to get wrong: a prefix of another, long
// shared prefixes that differ beyond the first eight bytes, bytes above
// 0x7f (which sort after ASCII), a NUL inside, the empty key.
std::vector<std::string> trickyKeys() {
  using namespace std::string_literals;
  return {""s,
          "a"s,
          "ab"s,
          "abcdefgh"s,
          "abcdefghi"s,
          "abcdefghij-1"s,
          "abcdefghij-2"s,
          "abcdefghij-10"s,
          "id10"s,
          "id9"s,
          "\x7f"s,
          "\x80"s,
          "\xc3\xa9t\xc3\xa9"s,
          "\xff\xff\xff\xff\xff\xff\xff\xff\x01"s,
          "\xff\xff\xff\xff\xff\xff\xff\xff"s,
          "a\0b"s,
          "a\0"s,
          "Z"s};
}

void expectSame(const FlatMap<int>& flat, const Reference& reference) {
  ASSERT_EQ(flat.size(), reference.size());
  auto expected = reference.begin();
  for (const auto& [key, value] : flat) {
    EXPECT_EQ(key, expected->first);
    EXPECT_EQ(value, expected->second);
    ++expected;
  }
}

// Every operation, in a long seeded sequence, leaves the same entries in the
// same order as std::map and answers look-ups as it does.
TEST(FlatMap, BehavesAsStdMap) {
  const std::vector<std::string> keys = trickyKeys();
  std::mt19937 random(20);
  FlatMap<int> flat;
  Reference reference;
  for (int step = 0; step < 4000; ++step) {
    const std::string& key = keys[random() % keys.size()];
    const int value = step;
    switch (random() % 6) {
      case 0:
        EXPECT_EQ(flat.emplace(key, value).second, reference.emplace(key, value).second);
        break;
      case 1:
        EXPECT_EQ(flat.insert_or_assign(key, value).second, reference.insert_or_assign(key, value).second);
        break;
      case 2:
        EXPECT_EQ(flat.erase(key), reference.erase(key));
        break;
      case 3:
        flat[key] += value;
        reference[key] += value;
        break;
      case 4:
        flat.emplace_hint(flat.end(), key, value);
        reference.emplace_hint(reference.end(), key, value);
        break;
      default: {
        const auto found = flat.find(key);
        const auto expected = reference.find(key);
        ASSERT_EQ(found == flat.end(), expected == reference.end());
        if (found != flat.end()) {
          EXPECT_EQ(found->second, expected->second);
        }
        EXPECT_EQ(flat.contains(key), reference.contains(key));
        break;
      }
    }
    ASSERT_NO_FATAL_FAILURE(expectSame(flat, reference)) << "step " << step;
  }
}

// A map built from entries in any order keeps the first or the last of
// entries that share a key, as inserting them one by one with emplace or
// insert_or_assign does.
TEST(FlatMap, FromEntriesKeepsFirstOrLast) {
  const std::vector<std::string> keys = trickyKeys();
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<FlatMap<int>::value_type> entries;
    Reference first;
    Reference last;
    for (int i = 0; i < 40; ++i) {
      const std::string& key = keys[random() % keys.size()];
      entries.emplace_back(key, i);
      first.emplace(key, i);
      last.insert_or_assign(key, i);
    }
    SCOPED_TRACE(round);
    expectSame(FlatMap<int>::FromEntries(entries, FlatMap<int>::Duplicates::KeepFirst), first);
    expectSame(FlatMap<int>::FromEntries(entries, FlatMap<int>::Duplicates::KeepLast), last);
  }
}

// Entries in key order already make the same map without a sort.
TEST(FlatMap, FromSortedTakesEntriesInOrder) {
  Reference reference;
  for (const std::string& key : trickyKeys()) reference.emplace(key, static_cast<int>(key.size()));
  const std::vector<FlatMap<int>::value_type> entries(reference.begin(), reference.end());
  const FlatMap<int> flat = FlatMap<int>::FromSorted(entries);
  expectSame(flat, reference);
  EXPECT_EQ(flat, FlatMap<int>::FromEntries(entries, FlatMap<int>::Duplicates::KeepFirst));
  EXPECT_EQ(flat.at("abcdefghij-10"), 13);
}

// An indexed map answers look-ups as the binary search does, for keys
// present and absent, and keeps answering right once an insertion or an
// erasure has moved the entries (and dropped the index).
TEST(FlatMap, IndexAnswersAsTheSearch) {
  std::vector<std::string> keys = trickyKeys();
  for (int i = 0; i < 300; ++i) keys.push_back("apa-de-html-_the_deb-" + std::to_string(i * 7919));
  const std::vector<std::string> absent = {"apa-de-html-_the_deb-1", "apa-de-html-_the_deb-", "b", "a\x01",
                                           "abcdefghij-3"};
  FlatMap<int> flat;
  Reference reference;
  for (std::size_t i = 0; i < keys.size(); i += 2) {
    flat.emplace(keys[i], static_cast<int>(i));
    reference.emplace(keys[i], static_cast<int>(i));
  }
  const auto expectLookups = [&] {
    const std::array<const std::vector<std::string>*, 2> sets = {&keys, &absent};
    for (const std::vector<std::string>* set : sets) {
      for (const std::string& key : *set) {
        const auto found = flat.find(key);
        const auto expected = reference.find(key);
        ASSERT_EQ(found == flat.end(), expected == reference.end()) << key;
        if (found != flat.end()) {
          EXPECT_EQ(found->first, key);
          EXPECT_EQ(found->second, expected->second);
        }
        EXPECT_EQ(flat.contains(key), reference.contains(key)) << key;
        EXPECT_EQ(flat.count(key), reference.count(key)) << key;
      }
    }
  };
  flat.Index();
  EXPECT_TRUE(flat.Indexed());
  expectLookups();

  // Inserted in the middle: the positions after it move.
  flat.emplace(keys[1], -1);
  reference.emplace(keys[1], -1);
  EXPECT_FALSE(flat.Indexed());
  expectLookups();
  flat.Index();
  flat.erase(keys[0]);
  reference.erase(keys[0]);
  EXPECT_FALSE(flat.Indexed());
  expectLookups();
  flat.Index();
  flat.erase(flat.find(keys[4]));
  reference.erase(keys[4]);
  expectLookups();

  // A copy keeps its own index; clearing drops it.
  flat.Index();
  const FlatMap<int> copy = flat;
  EXPECT_TRUE(copy.Indexed());
  EXPECT_EQ(copy.at(keys[2]), reference.at(keys[2]));
  flat.clear();
  EXPECT_FALSE(flat.Indexed());
  EXPECT_FALSE(flat.contains(keys[2]));
  flat.Index();
  EXPECT_FALSE(flat.Indexed());  // too small to be worth one
}

// Keys chosen so that their hashes share the bits that pick a slot (what a
// hostile data file could hold) get no index: look-ups stay a binary
// search instead of a walk over every slot. Keys as they come get one.
TEST(FlatMap, KeysMadeToCollideGetNoIndex) {
  constexpr std::size_t kKeys = 600;
  const std::size_t mask = std::bit_ceil(kKeys * 2) - 1;
  std::vector<FlatMap<int>::value_type> colliding;
  std::vector<FlatMap<int>::value_type> plain;
  for (std::size_t i = 0; colliding.size() < kKeys; ++i) {
    std::string key = "key-" + std::to_string(i);
    if (plain.size() < kKeys) plain.emplace_back(key, static_cast<int>(i));
    if ((std::hash<std::string_view>{}(key) & mask) == 0) colliding.emplace_back(std::move(key), static_cast<int>(i));
  }
  FlatMap<int> hostile = FlatMap<int>::FromEntries(colliding, FlatMap<int>::Duplicates::KeepFirst);
  hostile.Index();
  EXPECT_FALSE(hostile.Indexed());
  for (const auto& [key, value] : colliding) EXPECT_EQ(hostile.at(key), value);
  EXPECT_FALSE(hostile.contains("key-x"));
  FlatMap<int> usual = FlatMap<int>::FromEntries(plain, FlatMap<int>::Duplicates::KeepFirst);
  usual.Index();
  EXPECT_TRUE(usual.Indexed());
}

}  // namespace
}  // namespace zarn

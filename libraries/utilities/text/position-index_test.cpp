/*
 * Checks how a position index treats repeated keys, by feeding the same 3000 keys to one index
 * that keeps the first position and one that takes the latest. Both read the keys back through one
 * callback over a growing list.
 */
#include "libraries/utilities/text/position-index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/utilities/text/hash.h"

namespace zarn::text {
namespace {

// Keys in a list of the test's own, with repeats: kept first or replaced,
// through an empty index and one that grows several times.
TEST(PositionIndex, KeepsOrReplacesThePositionOfAKey) {
  std::vector<std::string> keys;
  const auto keyAt = [&keys](std::size_t position) -> std::string_view { return keys[position]; };
  PositionIndex first;
  PositionIndex last;
  EXPECT_EQ(first.Find("absent", SeededHashOf("absent"), keyAt), PositionIndex::kNone);
  for (int i = 0; i < 3000; ++i) {
    keys.push_back("key" + std::to_string(i % 1000));
    const std::size_t hash = SeededHashOf(keys.back());
    // Each key returns 1000 steps later, so the replaced position is i - 1000: at i = 2500, key500
    // was last put at 1500.
    const std::size_t before = i < 1000 ? PositionIndex::kNone : static_cast<std::size_t>(i - 1000);
    // The key is already in the list here, so that keyAt can resolve the new position.
    EXPECT_EQ(last.Insert(keys.back(), hash, keys.size() - 1, true, keyAt), before) << i;
    first.Insert(keys.back(), hash, keys.size() - 1, false, keyAt);
  }
  EXPECT_EQ(first.size(), 1000U);
  EXPECT_EQ(last.size(), 1000U);
  for (int i = 0; i < 1000; ++i) {
    const std::string key = "key" + std::to_string(i);
    EXPECT_EQ(first.Find(key, SeededHashOf(key), keyAt), static_cast<std::size_t>(i));
    EXPECT_EQ(last.Find(key, SeededHashOf(key), keyAt), static_cast<std::size_t>(i + 2000));
  }
  std::size_t count = 0;
  last.ForEachPosition([&](std::size_t position) {
    EXPECT_GE(position, 2000U);
    ++count;
  });
  EXPECT_EQ(count, 1000U);
}

}  // namespace
}  // namespace zarn::text

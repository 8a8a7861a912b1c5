/*
 * Checks the hash functions in two ways. Under a fixed key the results must equal known vectors
 * bit for bit. Under the process's key, which changes from run to run, no value can be written
 * down, so those tests compare hashes with one another: equal for the same bytes in any text type,
 * different for different bytes, pairs or keys.
 */
#include "libraries/utilities/text/hash.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>

namespace zarn::text {
namespace {

// The eight bytes of a hash in the order the published vectors list them.
std::string bytesOf(std::uint64_t hash) {
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string out;
  // Takes the lowest byte first, and within it the high digit first: a hash ending in 0x0e31
  // starts the text with "310e".
  for (int i = 0; i < 8; ++i, hash >>= 8) {
    out += kHex[(hash >> 4) & 0x0F];
    out += kHex[hash & 0x0F];
  }
  return out;
}

// The reference vectors: key 00 01 ... 0f, message 00 01 ... (length - 1).
// They cover every length of the last word and messages of several words.
TEST(SipHash, GivesTheReferenceVectors) {
  // Key bytes 00 to 07 read little-endian, so they appear reversed in k0, and 08 to 0f likewise in
  // k1.
  const SipKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  struct Case {
    std::size_t length;
    std::string_view sip24;
    std::string_view sip13;
  };
  const Case cases[] = {
      {0, "310e0edd47db6f72", "dcc40f055801acab"},  {1, "fd67dc93c539f874", "93ca577df39bf4c9"},
      {2, "5a4fa9d909806c0d", "4dd4c74d029bcb82"},  {3, "2d7efbd796666785", "fbf7dde7b80af88b"},
      {7, "37d1018bf50002ab", "4011b19b987d92d3"},  {8, "6224939a79f5f593", "8e9a298d11959036"},
      {15, "e545be4961ca29a1", "5699512a6dd820d3"}, {16, "db9bc2577fcc2a3f", "668b907d1add4fcc"},
      {63, "724506eb4c328a95", "a8b3bbb76290199d"},
  };
  // Length 7 fills the last word up to its length byte, while 8 leaves nothing there but the
  // length. Length 63 is seven whole words and seven bytes over.
  for (const Case& c : cases) {
    std::string message;
    for (std::size_t i = 0; i < c.length; ++i) message += static_cast<char>(i);
    EXPECT_EQ(bytesOf(SipHash24(key, message)), c.sip24) << c.length;
    EXPECT_EQ(bytesOf(SipHash13(key, message)), c.sip13) << c.length;
  }
}

TEST(SeededHash, HashesTheBytesWhateverTheTextTypeAndFindsThemSo) {
  const SeededHash hash;
  const char* const texts[] = {"", "a", "id12", "index.html", "a key longer than one eight-byte word"};
  // std::equal_to<> is needed beside the hasher's is_transparent; without both, `contains` would
  // not take a string_view.
  std::unordered_set<std::string, SeededHash, std::equal_to<>> keys;
  for (const char* text : texts) {
    const std::string copy = text;
    EXPECT_EQ(hash(copy), hash(std::string_view(text))) << text;
    EXPECT_EQ(hash(text), hash(std::string_view(text))) << text;
    EXPECT_EQ(hash(text), SeededHashOf(text)) << text;
    keys.insert(copy);
  }
  for (const char* text : texts) {
    EXPECT_TRUE(keys.contains(text)) << text;
    EXPECT_TRUE(keys.contains(std::string_view(text))) << text;
  }
  // The view covers "id1", a prefix of a stored key, which must not match.
  EXPECT_FALSE(keys.contains(std::string_view("id12", 3)));
  // Bytes after a NUL count.
  EXPECT_NE(hash(std::string_view("a\0b", 3)), hash(std::string_view("a\0c", 3)));
}

TEST(SeededHash, PairsHashApartWhereTheirJoinedTextsAgree) {
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"ab", "c"}, {"a", "bc"}, {"", "abc"}, {"abc", ""}, {"c", "ab"}};
  // Equal hashes would merge in the set and leave it smaller than the table. Four pairs join to
  // "abc"; the last is the first one swapped.
  std::unordered_set<std::size_t> hashes;
  for (const auto& [first, second] : pairs) hashes.insert(SeededHashOf(first, second));
  EXPECT_EQ(hashes.size(), std::size(pairs));
  EXPECT_EQ(SeededHashOf("ab", "c"), SeededHashOf(std::string("ab"), std::string("c")));
}

TEST(SeededHash, KeysDifferFromDrawToDrawAndSoDoTheHashes) {
  const SipKey first = DrawSipKey();
  const SipKey second = DrawSipKey();
  // Keys differ if either half does, so one equal half is no failure.
  EXPECT_TRUE(first.k0 != second.k0 || first.k1 != second.k1);
  EXPECT_NE(SipHash13(first, "index.html"), SipHash13(second, "index.html"));
  // The process keeps one key, and hashes with it.
  EXPECT_EQ(&ProcessSipKey(), &ProcessSipKey());
  EXPECT_TRUE(ProcessSipKey().k0 != 0 || ProcessSipKey().k1 != 0);
  EXPECT_EQ(SeededHashOf("index.html"), SipHash13(ProcessSipKey(), "index.html"));
}

}  // namespace
}  // namespace zarn::text

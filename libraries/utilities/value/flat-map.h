// FlatMap: a map with text keys kept as one sorted array of entries, in the
// byte order of the keys (the order of std::map<std::string, V>). A look-up
// is a binary search over contiguous memory, and a map built in key order
// (append at the end) costs one growing allocation instead of a node per
// entry. It offers the part of std::map's interface this system uses, with
// one difference: inserting or erasing an entry moves the entries after it,
// so references and iterators into the map are valid only until the map
// changes (and a key is never changed through an iterator). Maps built from
// entries in any order go through FromEntries, which sorts once instead of
// inserting one entry at a time. A large map that is read far more often
// than it changes can be given a hash index (Index), which look-ups use until
// an entry is inserted or erased.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace zarn {

namespace flatmap {

// Byte order of two keys as std::string orders them (-1, 0, 1), eight bytes
// at a time: keys of one map often share long prefixes ("id10", words joined
// by "-"), which a call to memcmp per comparison pays for.
inline int CompareKeys(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= common; i += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      // Big-endian order makes the first differing byte the most significant.
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  for (; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace flatmap

template <class V>
class FlatMap {
 public:
  using key_type = std::string;
  using mapped_type = V;
  using value_type = std::pair<std::string, V>;
  using size_type = std::size_t;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;
  // Keys compare with any text (std::less<> on std::string gives this order).
  using key_compare = std::less<>;

  // Which entry stays of entries that share a key.
  enum class Duplicates { KeepFirst, KeepLast };

  FlatMap() = default;
  // As std::map: of entries that share a key the first one stays.
  FlatMap(std::initializer_list<value_type> entries)
      : FlatMap(FromEntries(std::vector<value_type>(entries), Duplicates::KeepFirst)) {}

  // The map of `entries` in any order, sorted once.
  static FlatMap FromEntries(std::vector<value_type> entries, Duplicates duplicates) {
    std::stable_sort(entries.begin(), entries.end(), [](const value_type& a, const value_type& b) {
      return flatmap::CompareKeys(a.first, b.first) < 0;
    });
    FlatMap map;
    map.entries_.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const bool repeated = !map.entries_.empty() && map.entries_.back().first == entries[i].first;
      if (!repeated) {
        map.entries_.push_back(std::move(entries[i]));
      } else if (duplicates == Duplicates::KeepLast) {
        map.entries_.back().second = std::move(entries[i].second);
      }
    }
    return map;
  }

  // The map of `entries` that are in key order already, each key once (a
  // contract the caller keeps; checked in debug builds).
  static FlatMap FromSorted(std::vector<value_type> entries) {
    assert(std::adjacent_find(entries.begin(), entries.end(), [](const value_type& a, const value_type& b) {
             return flatmap::CompareKeys(a.first, b.first) >= 0;
           }) == entries.end());
    FlatMap map;
    map.entries_ = std::move(entries);
    return map;
  }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  const_iterator cbegin() const { return entries_.begin(); }
  const_iterator cend() const { return entries_.end(); }

  bool empty() const { return entries_.empty(); }
  size_type size() const { return entries_.size(); }
  void clear() {
    entries_.clear();
    slots_.clear();
  }
  void reserve(size_type count) { entries_.reserve(count); }

  // Maps of fewer entries are searched as they are: a binary search over
  // them costs no more than hashing the key.
  static constexpr size_type kIndexFrom = 32;
  // Builds a hash index over the keys as they stand, so that find, contains,
  // at and count cost a hash and about one key comparison instead of a
  // binary search (whose every step may miss the cache on a long key).
  // Inserting or erasing an entry drops the index; the map answers the same
  // with or without it.
  // Keys made to share their hashes' low bits (a hostile data file) would
  // make every look-up walk a long run of slots: an index with a run longer
  // than kMaxRun is dropped again, and the binary search serves.
  static constexpr size_type kMaxRun = 256;
  void Index() {
    slots_.clear();
    if (entries_.size() < kIndexFrom || entries_.size() >= std::numeric_limits<std::uint32_t>::max()) return;
    slots_.assign(std::bit_ceil(entries_.size() * 2), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const std::size_t hash = hashOf(entries_[i].first);
      std::size_t at = hash & mask;
      for (std::size_t run = 0; slots_[at] != 0; at = (at + 1) & mask) {
        if (++run > kMaxRun) {
          slots_.clear();
          return;
        }
      }
      slots_[at] = slotOf(hash, i);
    }
    // Half the slots stay free, so a run that wraps around ends too.
    std::size_t run = 0;
    for (std::size_t at = 0; at < 2 * slots_.size(); ++at) {
      run = slots_[at & mask] != 0 ? run + 1 : 0;
      if (run > kMaxRun) {
        slots_.clear();
        return;
      }
    }
  }
  bool Indexed() const { return !slots_.empty(); }

  iterator lower_bound(std::string_view key) { return begin() + lowerBound(key); }
  const_iterator lower_bound(std::string_view key) const { return begin() + lowerBound(key); }

  iterator find(std::string_view key) { return begin() + present(key); }
  const_iterator find(std::string_view key) const { return begin() + present(key); }
  bool contains(std::string_view key) const { return find(key) != end(); }
  // The value of a key that is present (std::out_of_range otherwise).
  V& at(std::string_view key) { return entries_.at(present(key)).second; }
  const V& at(std::string_view key) const { return entries_.at(present(key)).second; }
  size_type count(std::string_view key) const { return contains(key) ? 1 : 0; }

  // Inserts when the key is absent; the entry of the key either way.
  template <class K, class... Args>
  std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
    const std::size_t at = positionFor(key);
    if (at < entries_.size() && entries_[at].first == std::string_view(key)) return {begin() + at, false};
    slots_.clear();  // the positions after `at` move
    auto placed = entries_.emplace(begin() + at, std::piecewise_construct,
                                   std::forward_as_tuple(std::forward<K>(key)),
                                   std::forward_as_tuple(std::forward<Args>(args)...));
    return {placed, true};
  }
  template <class K, class M>
  std::pair<iterator, bool> emplace(K&& key, M&& value) {
    return try_emplace(std::forward<K>(key), std::forward<M>(value));
  }
  std::pair<iterator, bool> insert(value_type entry) {
    return try_emplace(std::move(entry.first), std::move(entry.second));
  }
  // The hint is where the key would go; end() after the last key appends.
  template <class K, class M>
  iterator emplace_hint(const_iterator /*hint*/, K&& key, M&& value) {
    return try_emplace(std::forward<K>(key), std::forward<M>(value)).first;
  }
  template <class K, class M>
  std::pair<iterator, bool> insert_or_assign(K&& key, M&& value) {
    auto [at, added] = try_emplace(std::forward<K>(key), std::forward<M>(value));
    if (!added) at->second = std::forward<M>(value);
    return {at, added};
  }
  template <class K>
  V& operator[](K&& key) {
    return try_emplace(std::forward<K>(key)).first->second;
  }

  size_type erase(std::string_view key) {
    auto found = find(key);
    if (found == end()) return 0;
    slots_.clear();
    entries_.erase(found);
    return 1;
  }
  iterator erase(const_iterator at) {
    slots_.clear();
    return entries_.erase(at);
  }

  friend bool operator==(const FlatMap& a, const FlatMap& b) { return a.entries_ == b.entries_; }

 private:
  std::size_t lowerBound(std::string_view key) const {
    std::size_t low = 0;
    std::size_t count = entries_.size();
    while (count > 0) {
      const std::size_t half = count / 2;
      if (flatmap::CompareKeys(entries_[low + half].first, key) < 0) {
        low += half + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    return low;
  }
  // The position of `key`, or size() when it is absent.
  std::size_t present(std::string_view key) const {
    if (!slots_.empty()) return indexed(key);
    const std::size_t at = lowerBound(key);
    return at < entries_.size() && entries_[at].first == key ? at : entries_.size();
  }
  // A slot of the index holds the upper half of its key's hash and the
  // entry's position plus one; 0 is a free slot.
  static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }
  static std::uint64_t slotOf(std::size_t hash, std::size_t position) {
    return (static_cast<std::uint64_t>(hash) & 0xffffffff00000000U) | (position + 1);
  }
  std::size_t indexed(std::string_view key) const {
    const std::size_t hash = hashOf(key);
    const std::uint64_t tag = static_cast<std::uint64_t>(hash) & 0xffffffff00000000U;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
      if ((slots_[at] & 0xffffffff00000000U) != tag) continue;
      const std::size_t position = (slots_[at] & 0xffffffffU) - 1;
      if (entries_[position].first == key) return position;
    }
    return entries_.size();
  }
  // Maps are mostly built in key order: a key after the last one goes at the
  // end without a search.
  std::size_t positionFor(std::string_view key) const {
    if (entries_.empty() || flatmap::CompareKeys(entries_.back().first, key) < 0) return entries_.size();
    return lowerBound(key);
  }

  std::vector<value_type> entries_;
  std::vector<std::uint64_t> slots_;  // the hash index; empty when there is none
};

}  // namespace zarn

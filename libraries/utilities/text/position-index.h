// PositionIndex: a hash index from text keys to positions in a list that
// the caller keeps, without copies of the keys. An open table of (hash,
// position) slots, at most half of them used; a key is compared only where
// its hash matches, through `keyAt(position)`, which gives the key at a
// position of the caller's list. Hashes come from the caller, which takes
// them from SeededHashOf for keys out of a user's files.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace zarn::text {

class PositionIndex {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Room for `count` keys before the table grows.
  explicit PositionIndex(std::size_t count = 0) { reserve(count); }

  // The position stored for `key`, or kNone.
  template <class KeyAt>
  std::size_t Find(std::string_view key, std::size_t hash, KeyAt keyAt) const {
    const Slot& slot = slots_[slotOf(key, hash, keyAt)];
    return slot.position == 0 ? kNone : slot.position - 1;
  }

  // Stores `position` for `key`. A key stored before keeps its position
  // unless `replace`; returns the position stored before, or kNone.
  template <class KeyAt>
  std::size_t Insert(std::string_view key, std::size_t hash, std::size_t position, bool replace, KeyAt keyAt) {
    reserve(used_ + 1);
    Slot& slot = slots_[slotOf(key, hash, keyAt)];
    if (slot.position == 0) {
      slot = {hash, position + 1};
      ++used_;
      return kNone;
    }
    const std::size_t before = slot.position - 1;
    if (replace) slot.position = position + 1;
    return before;
  }

  // The number of keys.
  std::size_t size() const { return used_; }

  // Calls f(position) for every stored position, in no fixed order.
  template <class F>
  void ForEachPosition(F f) const {
    for (const Slot& slot : slots_) {
      if (slot.position != 0) f(slot.position - 1);
    }
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::size_t position = 0;  // plus one; 0 for a free slot
  };

  // The slot that holds `key`, or the free slot where it would go.
  template <class KeyAt>
  std::size_t slotOf(std::string_view key, std::size_t hash, KeyAt& keyAt) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].position != 0 && (slots_[at].hash != hash || keyAt(slots_[at].position - 1) != key)) {
      at = (at + 1) & mask;
    }
    return at;
  }

  // Room for `count` keys with half the slots free (and at least sixteen
  // slots, so that a look-up always has one to stop at).
  void reserve(std::size_t count) {
    if (!slots_.empty() && 2 * count <= slots_.size()) return;
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
    const std::size_t mask = size - 1;
    for (const Slot& slot : old) {
      if (slot.position == 0) continue;
      std::size_t at = slot.hash & mask;
      while (slots_[at].position != 0) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace zarn::text

// Hashing of texts for hash tables whose keys come from a user's files:
// SipHash under a key drawn once per process, so that which keys share a
// bucket cannot be worked out in advance, and differs from run to run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace zarn::text {

// A 128-bit SipHash key: k0 holds key bytes 0 to 7, k1 bytes 8 to 15, each
// read little-endian.
struct SipKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// SipHash-2-4 and SipHash-1-3 of `bytes` under `key`.
std::uint64_t SipHash24(const SipKey& key, std::string_view bytes);
std::uint64_t SipHash13(const SipKey& key, std::string_view bytes);

// A new key from the system (getrandom). When that fails, one mixed from
// the clock, the process id and an address, which still differs from
// process to process.
SipKey DrawSipKey();
// The key of this process: drawn on first use, the same afterwards.
const SipKey& ProcessSipKey();

// SipHash-1-3 under the process's key of a text, and of a pair of texts
// (("ab", "c") and ("a", "bc") hash apart).
std::size_t SeededHashOf(std::string_view text) noexcept;
std::size_t SeededHashOf(std::string_view first, std::string_view second) noexcept;

// The hasher for unordered containers keyed by text. Transparent: a
// container of std::string with std::equal_to<> looks up a string_view or a
// C string without a copy. Such a container iterates in an order that
// changes from run to run, so nothing written may follow that order.
// The calls are not noexcept on purpose: the standard library's tables then
// keep each entry's hash with it instead of hashing the key again on every
// bucket walk and rehash, which a hash of this cost would feel.
struct SeededHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return SeededHashOf(text); }
  std::size_t operator()(const std::string& text) const { return SeededHashOf(text); }
  std::size_t operator()(const char* text) const { return SeededHashOf(text); }
};
static_assert(!std::is_nothrow_invocable_v<const SeededHash&, const std::string&>);

}  // namespace zarn::text

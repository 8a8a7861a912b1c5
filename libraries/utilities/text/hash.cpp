// SipHash (Aumasson and Bernstein) and the process's key. A seed alone
// would not do: seeded multiply-and-shift hashes have collisions that hold
// for every seed.
#include "libraries/utilities/text/hash.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>

namespace zarn::text {
namespace {

std::uint64_t readLittleEndian(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13) ^ v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16) ^ v2;
    v0 += v3;
    v3 = std::rotl(v3, 21) ^ v0;
    v2 += v1;
    v1 = std::rotl(v1, 17) ^ v2;
    v2 = std::rotl(v2, 32);
  }
};

// SipHash-c-d: `c` rounds per eight-byte word, `d` rounds at the end. The
// last word holds the bytes left over and the length's low byte on top.
template <int c, int d>
std::uint64_t sipHash(const SipKey& key, std::string_view bytes) {
  SipState s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL, key.k0 ^ 0x6c7967656e657261ULL,
             key.k1 ^ 0x7465646279746573ULL};
  const auto absorb = [&s](std::uint64_t word) {
    s.v3 ^= word;
    for (int i = 0; i < c; ++i) s.round();
    s.v0 ^= word;
  };
  const std::size_t whole = bytes.size() & ~std::size_t{7};
  for (std::size_t at = 0; at < whole; at += 8) absorb(readLittleEndian(bytes.data() + at));
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size()) << 56;
  for (std::size_t at = whole; at < bytes.size(); ++at) {
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at])) << (8 * (at - whole));
  }
  absorb(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < d; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// splitmix64's finaliser: every input bit reaches every output bit.
std::uint64_t mix(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

std::uint64_t nanoseconds(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// Without the system's randomness: the time, the process id and the stack's
// address (placed at random where the system does that), and a count of
// the keys made so, so that two in one process differ too.
SipKey fallbackKey() {
  static std::atomic<std::uint64_t> made{0};
  const int local = 0;
  std::uint64_t state = mix(nanoseconds(CLOCK_REALTIME));
  state = mix(state ^ nanoseconds(CLOCK_MONOTONIC));
  state = mix(state ^ static_cast<std::uint64_t>(::getpid()));
  state = mix(state ^ reinterpret_cast<std::uintptr_t>(&local));
  state = mix(state ^ made.fetch_add(1, std::memory_order_relaxed));
  return SipKey{mix(state + 0x9e3779b97f4a7c15ULL), mix(state + 2 * 0x9e3779b97f4a7c15ULL)};
}

}  // namespace

std::uint64_t SipHash24(const SipKey& key, std::string_view bytes) { return sipHash<2, 4>(key, bytes); }

std::uint64_t SipHash13(const SipKey& key, std::string_view bytes) { return sipHash<1, 3>(key, bytes); }

SipKey DrawSipKey() {
  // The key may be drawn between a failed call and the reading of its errno.
  const int savedErrno = errno;
  char bytes[16];
  ssize_t got;
  // Never waits: early in a boot, before the system has gathered its
  // randomness, the fallback serves.
  do {
    got = ::getrandom(bytes, sizeof bytes, GRND_NONBLOCK);
  } while (got < 0 && errno == EINTR);
  const SipKey key = got == static_cast<ssize_t>(sizeof bytes)
                         ? SipKey{readLittleEndian(bytes), readLittleEndian(bytes + 8)}
                         : fallbackKey();
  errno = savedErrno;
  return key;
}

const SipKey& ProcessSipKey() {
  static const SipKey key = DrawSipKey();
  return key;
}

std::size_t SeededHashOf(std::string_view text) noexcept { return SipHash13(ProcessSipKey(), text); }

std::size_t SeededHashOf(std::string_view first, std::string_view second) noexcept {
  // The second text under a key that the first one picks: the pair hashes
  // apart from every other pair without the two being joined.
  SipKey key = ProcessSipKey();
  key.k0 ^= SipHash13(key, first);
  return SipHash13(key, second);
}

}  // namespace zarn::text

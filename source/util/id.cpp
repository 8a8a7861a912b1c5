#include "source/util/id.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>

#include "libraries/utilities/text/text.h"

namespace zarn::util {
namespace {

constexpr std::size_t kMaxKeyLength = 20;
constexpr std::size_t kMinKeyLength = 2;

// Drawn by one thread at a time: threads working side by side draw from
// counters of their own (DrawIdsFrom).
std::int64_t internalIDCounter = 999;

thread_local std::int64_t* threadCounter = nullptr;
thread_local PlaceholderIds* threadPlaceholders = nullptr;

// Numbers past this many digits are never drawn.
constexpr std::size_t kMaxIdDigits = 18;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string newPlaceholder(PlaceholderIds& ids) {
  char digits[24];
  const std::int64_t k = ++ids.drawn;
  const std::size_t length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, k).ptr - digits);
  // Wider than the others it stays unique, but it could not be replaced in
  // place.
  if (length > ids.width) ids.dependsOnDigits = true;
  std::string id(1, '\0');
  if (length < ids.width) id.append(ids.width - length, '0');
  id.append(digits, length);
  return id;
}

constexpr bool isAsciiLower(char32_t c) { return c >= 'a' && c <= 'z'; }
constexpr bool isAsciiUpper(char32_t c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isKeyCharacter(char32_t c) { return isAsciiLower(c) || (c >= '0' && c <= '9') || c == '_'; }

// What each ASCII byte is in a key.
enum class KeyClass : std::uint8_t { Separator, Lower, Upper, Other /* digit or "_" */ };

constexpr std::array<KeyClass, 128> kKeyClasses = [] {
  std::array<KeyClass, 128> table{};
  for (char32_t c = 0; c < 128; ++c) {
    table[c] = isAsciiLower(c)     ? KeyClass::Lower
               : isAsciiUpper(c)   ? KeyClass::Upper
               : isKeyCharacter(c) ? KeyClass::Other
                                   : KeyClass::Separator;
  }
  return table;
}();

}  // namespace

void DrawIdsFrom(std::int64_t* counter) { threadCounter = counter; }

std::int64_t InternalIdCounter() { return internalIDCounter; }

void SetInternalIdCounter(std::int64_t value) { internalIDCounter = value; }

void DrawPlaceholdersInto(PlaceholderIds* ids) { threadPlaceholders = ids; }

bool DrawingPlaceholders() { return threadPlaceholders != nullptr; }

void NoteIndexedKey(std::string_view key) {
  if (threadPlaceholders == nullptr) return;
  if (key.size() < 3 || key.size() > kMaxIdDigits + 2 || key[0] != 'i' || key[1] != 'd' || key[2] == '0') return;
  std::int64_t number = 0;
  for (const char c : key.substr(2)) {
    if (!isDigit(c)) return;
    number = number * 10 + (c - '0');
  }
  threadPlaceholders->keyNumbers.push_back(number);
}

bool RenumbersExactly(const PlaceholderIds& ids, bool wellFormed, std::int64_t base) {
  if (!wellFormed || ids.dependsOnDigits) return false;
  if (ids.drawn == 0) return true;
  const std::int64_t first = base + 1;
  const std::int64_t last = base + ids.drawn;
  if (DigitsOf(last) > kMaxIdDigits) return false;
  for (const std::int64_t number : ids.keyNumbers) {
    if (number >= first && number <= last) return false;
  }
  const std::size_t shortest = DigitsOf(first) + 2;
  return shortest >= ids.width + 1 || ids.width + 1 - shortest <= ids.shrinkRoom;
}

std::size_t DigitsOf(std::int64_t value) {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

std::string NewInternalId() {
  if (threadPlaceholders != nullptr) return newPlaceholder(*threadPlaceholders);
  std::int64_t& counter = threadCounter != nullptr ? *threadCounter : internalIDCounter;
  return "id" + std::to_string(++counter);
}

void ResetInternalIdCounterForTesting(std::int64_t value) { internalIDCounter = value; }

namespace {

// The element's first reference when it is not empty.
const html::Attribute* givenReference(const html::HtmlNode& element) {
  const html::Attribute* reference = element.FindAttribute(kReferenceAttribute);
  return reference != nullptr && !reference->value.empty() ? reference : nullptr;
}

std::string textKeyOrInternalId(std::string_view text) {
  auto key = BuildTextKey(text);
  return key ? std::move(*key) : NewInternalId();
}

}  // namespace

std::string GetOrCreateReference(html::HtmlNode& element, std::string_view text) {
  if (const html::Attribute* reference = givenReference(element)) return std::string(reference->value);
  std::string reference = textKeyOrInternalId(text);
  element.AppendAttribute(kReferenceAttribute, reference);
  return reference;
}

std::string ReferenceOrTextKey(const html::HtmlNode& element, std::string_view text) {
  if (const html::Attribute* reference = givenReference(element)) return std::string(reference->value);
  return textKeyOrInternalId(text);
}

namespace {

// The walk over a text's characters that makes its key: a camel-case
// boundary (an ASCII lower-case letter followed by an upper-case one)
// counts as a separator, each character is lower-cased, and every run of
// separators (anything but a-z, 0-9 and "_" after lower-casing) becomes one
// hyphen. Hyphens are only written between key characters, so none lead or
// trail. The hash of the whole uncut key is taken on the way, so only the
// part that can be kept is stored.
struct KeyScan {
  explicit KeyScan(std::string_view text) : text(text) {}

  // With Keep, until the key has kMaxKeyLength characters, storing them;
  // without, to the end, for the hash only.
  template <bool Keep>
  void Run() {
    const char* const data = text.data();
    const std::size_t size = text.size();
    while (position < size) {
      if constexpr (Keep) {
        if (length >= kMaxKeyLength) return;
      }
#ifdef __SSE2__
      // By blocks up to a byte that may start a key letter beyond ASCII.
      if (position + 16 <= size) {
        const std::size_t consumed = asciiBlock<Keep>(data + position);
        position += consumed;
        if (consumed > 0) continue;
      }
#endif
      const auto byte = static_cast<unsigned char>(data[position]);
      char c;
      if (byte < 0x80) {
        ++position;
        const KeyClass keyClass = kKeyClasses[byte];
        separated |= keyClass == KeyClass::Upper && afterLower;
        afterLower = keyClass == KeyClass::Lower;
        if (keyClass == KeyClass::Separator) {
          separated = true;
          continue;
        }
        c = static_cast<char>(keyClass == KeyClass::Upper ? byte | 0x20 : byte);
      } else {
        // Only ASCII letters, digits and "_" are kept, so a character
        // counts only if it lower-cases into them, and only two do: the
        // capital I with dot above (U+0130, C4 B0) gives i and the Kelvin
        // sign (U+212A, E2 84 AA) gives k. Every other byte beyond ASCII,
        // whatever character it belongs to, is a separator: a broken
        // sequence counts one byte at a time, and neither C4 nor E2 can
        // stand inside another character.
        afterLower = false;
        if (byte == 0xC4 && position + 1 < size && static_cast<unsigned char>(data[position + 1]) == 0xB0) {
          position += 2;
          c = 'i';
        } else if (byte == 0xE2 && position + 2 < size && static_cast<unsigned char>(data[position + 1]) == 0x84 &&
                   static_cast<unsigned char>(data[position + 2]) == 0xAA) {
          position += 3;
          c = 'k';
        } else {
          separated = true;
          ++position;
          continue;
        }
      }
      // Hyphens only between key characters: none before the first.
      if (separated && length > 0) emitOne<Keep>('-');
      separated = false;
      emitOne<Keep>(c);
    }
  }

#ifdef __SSE2__
  // What the loop in Run<Keep> does for the bytes of 16 that come before
  // the first C4 or E2 (which may start one of the two characters beyond
  // ASCII that give key letters), run by run of key characters instead of
  // byte by byte; with Keep, only until the key has kMaxKeyLength
  // characters. Returns the bytes done.
  template <bool Keep>
  std::size_t asciiBlock(const char* bytes) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const auto special = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(0xC4))),
                                       _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(0xE2))))));
    const auto valid = static_cast<unsigned>(std::countr_zero(special | 0x10000u));
    if (valid == 0) return 0;
    // A byte in [low, low + count), by an unsigned comparison made signed
    // (no byte beyond ASCII is in any of the ranges below: all of them are
    // separators).
    const auto within = [&](char low, int count) {
      const __m128i shifted = _mm_sub_epi8(block, _mm_set1_epi8(static_cast<char>(low - 128)));
      return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + count)));
    };
    const __m128i lowerBytes = within('a', 26);
    const __m128i upperBytes = within('A', 26);
    const __m128i keyBytes = _mm_or_si128(_mm_or_si128(lowerBytes, upperBytes),
                                          _mm_or_si128(within('0', 10), _mm_cmpeq_epi8(block, _mm_set1_epi8('_'))));
    alignas(16) char lowered[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lowered),
                    _mm_or_si128(block, _mm_and_si128(upperBytes, _mm_set1_epi8(0x20))));
    const unsigned validBits = (1u << valid) - 1;
    const auto lower = static_cast<unsigned>(_mm_movemask_epi8(lowerBytes));
    const auto upper = static_cast<unsigned>(_mm_movemask_epi8(upperBytes));
    const unsigned separators = ~static_cast<unsigned>(_mm_movemask_epi8(keyBytes)) & validBits;
    // An upper-case letter right after a lower-case one starts a new run.
    const unsigned camel = upper & ((lower << 1) | (afterLower ? 1u : 0u));
    // Where runs of key characters end: at a separator, a camel-case
    // boundary or the end of the ASCII bytes.
    const unsigned stops = separators | camel | (1u << valid);
    unsigned i = 0;
    while (i < valid) {
      const auto skipped = static_cast<unsigned>(std::countr_one(separators >> i));
      if (skipped > 0) {
        separated = true;
        i += skipped;
        if (i >= valid) break;
      }
      separated |= ((camel >> i) & 1u) != 0;
      const auto end = static_cast<unsigned>(std::countr_zero(stops & ~((2u << i) - 1)));
      if (separated && length > 0) emitOne<Keep>('-');
      separated = false;
      for (unsigned k = i; k < end; ++k) {
        emitOne<Keep>(lowered[k]);
        if constexpr (Keep) {
          if (length >= kMaxKeyLength) {
            afterLower = ((lower >> k) & 1u) != 0;
            return k + 1;
          }
        }
      }
      i = end;
    }
    afterLower = ((lower >> (valid - 1)) & 1u) != 0;
    return valid;
  }
#endif

  // A hyphen and a character may come at once: the one past the kept
  // characters goes to a slot that is never read.
  template <bool Keep>
  void emitOne(char c) {
    hash = text::Fnv1a32Step(hash, c);
    if constexpr (Keep) kept[std::min(length, kMaxKeyLength)] = c;
    ++length;
  }

  std::string_view text;
  std::size_t position = 0;
  // The first kMaxKeyLength key characters and a slot for one more.
  char kept[kMaxKeyLength + 1] = {};
  std::size_t length = 0;  // of the uncut key
  std::uint32_t hash = text::kFnv1a32Basis;
  bool separated = false;
  bool afterLower = false;  // the character before was an ASCII lower-case letter
};

}  // namespace

Result<std::string> BuildTextKey(std::string_view text) {
  // A placeholder's digits would go into the key.
  if (threadPlaceholders != nullptr && text.find('\0') != std::string_view::npos) {
    threadPlaceholders->dependsOnDigits = true;
  }
  const std::string_view trimmed = text::TrimWhiteSpace(text);
  KeyScan scan(trimmed);
  // The first kMaxKeyLength key characters, then (for a longer key) the
  // rest for the hash only.
  scan.Run<true>();
  scan.Run<false>();
  const std::size_t length = scan.length;
  const char* const kept = scan.kept;
  const std::uint32_t hash = scan.hash;
  if (length < kMinKeyLength) return std::string();
  if (length <= kMaxKeyLength) return std::string(kept, length);
  std::string key(kept, kMaxKeyLength);
  key += '-';
  key += std::to_string(hash);
  return key;
}

std::string hashString(std::string_view text) { return std::to_string(text::Fnv1a32(text)); }

}  // namespace zarn::util

// The named-reference table with its longest-prefix search, the numeric
// reference rules, and DecodeCharacterReferences.
#include "libraries/markup/html/lexer/character-references.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "libraries/markup/html/lexer/lexer.h"

namespace zarn::html {
namespace {

// One table row. The name leaves out the '&' but keeps its ';' where it has one, so a legacy name
// can stand in the table both with and without it.
struct NamedReference {
  std::string_view name;
  std::string_view value;
};

constexpr NamedReference kNamedReferences[] = {
#include "libraries/markup/html/lexer/entities.inc"
};

// The strict comparison rejects duplicates as well as disorder. MatchNamedReference relies on
// both: it looks for an exact name only at the front of its range, and it bisects on single bytes.
constexpr bool isSorted() {
  for (std::size_t i = 1; i < std::size(kNamedReferences); ++i) {
    if (!(kNamedReferences[i - 1].name < kNamedReferences[i].name)) return false;
  }
  return true;
}
static_assert(isSorted(), "entities.inc must be sorted by name bytes");

// For each first byte, the range of table rows whose names start with it.
struct FirstByteRange {
  std::uint16_t begin = 0;
  std::uint16_t end = 0;
};

// Sorting puts names with the same first byte side by side, so one begin/end pair covers them. A
// byte that starts no name keeps the empty range 0..0, which ends the search at once.
constexpr std::array<FirstByteRange, 128> kFirstByteIndex = [] {
  std::array<FirstByteRange, 128> index{};
  for (std::size_t i = 0; i < std::size(kNamedReferences); ++i) {
    auto& range = index[static_cast<unsigned char>(kNamedReferences[i].name[0])];
    // Equal bounds mean this byte has not been met yet. Only its first row sets `begin`; later
    // rows just move `end`.
    if (range.begin == range.end) range.begin = static_cast<std::uint16_t>(i);
    range.end = static_cast<std::uint16_t>(i + 1);
  }
  return index;
}();

// Replacements of numeric references to the C1 control range 0x80-0x9F
// (0 keeps the value).
constexpr std::array<char16_t, 32> kC1Replacements = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Setting bit 0x20 folds upper case onto lower case. The neighbours stay outside the range: '@'
// becomes '`' and '[' becomes '{'.
bool isAlphanumeric(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

}  // namespace

// Narrows the rows one byte at a time and remembers the last full name passed. With rows "not",
// "not;" and "notin;", the text "notit;" records "not" at k = 3, keeps the 'i' rows, finds no 't'
// at k = 4 and returns length 3.
NamedReferenceMatch MatchNamedReference(std::string_view text) {
  if (text.empty() || static_cast<unsigned char>(text[0]) >= 128) return {};
  const FirstByteRange first = kFirstByteIndex[static_cast<unsigned char>(text[0])];
  const NamedReference* low = kNamedReferences + first.begin;
  const NamedReference* high = kNamedReferences + first.end;
  NamedReferenceMatch best;
  // Invariant: every row in [low, high) starts with text[0, k). Shorter
  // names sort first, so a row that is exactly text[0, k) is at `low`.
  for (std::size_t k = 1; low < high; ++k) {
    // The matched row must leave the range before byte k is compared, because its name has no byte
    // k. A longer match found later overwrites this one.
    if (low->name.size() == k) {
      best = {k, low->value};
      ++low;
    }
    if (k >= text.size() || low == high) break;
    const char c = text[k];
    if (high - low <= 8) {
      // Few rows left: narrowing by a scan is cheaper than by halving.
      while (low < high && low->name[k] < c) ++low;
      const NamedReference* last = low;
      while (last < high && last->name[k] == c) ++last;
      high = last;
    } else {
      // Rows in the range share their first k bytes, so they are ordered by byte k and can be
      // bisected on it alone.
      low =
          std::lower_bound(low, high, c, [k](const NamedReference& row, char v) { return row.name[k] < v; });
      high =
          std::upper_bound(low, high, c, [k](char v, const NamedReference& row) { return v < row.name[k]; });
    }
  }
  return best;
}

char32_t NumericReferenceCodePoint(std::uint32_t value) {
  // Saturated values from AccumulateReference (0x110000) are caught here too.
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
  // For example, 0x80 becomes 0x20AC, while 0x81 has a 0 entry and falls through unchanged.
  if (value >= 0x80 && value <= 0x9F && kC1Replacements[value - 0x80] != 0) {
    return kC1Replacements[value - 0x80];
  }
  return value;
}

// For example, 0x20AC takes the three-byte branch and gives E2 82 AC. Surrogates are not filtered
// here; NumericReferenceCodePoint has already replaced them for numeric references.
std::size_t EncodeUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// A numeric result points into `buffer`, so it must be used before the buffer is written again. A
// named result points into the table.
DecodedReference DecodeReferenceAt(std::string_view text, bool inAttribute, char (&buffer)[4]) {
  if (text.size() < 2) return {};
  if (text[1] == '#') {
    std::size_t i = 2;
    const bool hex = i < text.size() && (text[i] | 0x20) == 'x';
    if (hex) ++i;
    const std::uint32_t base = hex ? 16 : 10;
    const std::size_t digitsStart = i;
    std::uint32_t value = 0;
    // "&#x41;" accumulates 4, then 4 * 16 + 1 = 65, and yields "A" with length 6. Saturation keeps
    // long digit runs from wrapping round to a valid code point.
    for (; i < text.size(); ++i) {
      const int digit = hexDigitValue(text[i]);
      if (digit < 0 || static_cast<std::uint32_t>(digit) >= base) break;
      value = AccumulateReference(value, base, static_cast<std::uint32_t>(digit));
    }
    // Without digits "&#" (and the "x") stay text.
    if (i == digitsStart) return {};
    if (i < text.size() && text[i] == ';') ++i;
    return {i, std::string_view(buffer, EncodeUtf8(NumericReferenceCodePoint(value), buffer))};
  }
  if (!isAlphanumeric(text[1])) return {};
  const NamedReferenceMatch match = MatchNamedReference(text.substr(1));
  if (match.length == 0) return {};
  // The match excludes the '&', so one is added. For "&copy=2" the match is 4 and `end` is 5, the
  // index of the '='.
  const std::size_t end = 1 + match.length;
  // In attribute values a legacy name followed by '=' or an alphanumeric
  // stays text, so query strings such as "?a=1&copy=2" survive.
  if (inAttribute && text[end - 1] != ';' && end < text.size() &&
      (text[end] == '=' || isAlphanumeric(text[end]))) {
    return {};
  }
  return {end, match.value};
}

// Works in one pass and does not rescan replacements, so "&amp;lt;" becomes "&lt;" and not "<".
std::string DecodeCharacterReferences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char buffer[4];
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    const DecodedReference reference = DecodeReferenceAt(text.substr(amp), false, buffer);
    if (reference.length == 0) {
      out.push_back('&');
      // Only the '&' is consumed, so a reference right after it is still found: "&&amp;" gives
      // "&&".
      i = amp + 1;
    } else {
      out.append(reference.value);
      i = amp + reference.length;
    }
  }
  return out;
}

}  // namespace zarn::html

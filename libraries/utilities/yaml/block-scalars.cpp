#include "libraries/utilities/yaml/block-scalars.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "libraries/utilities/text/text.h"
#include "libraries/utilities/yaml/block-reader.h"

namespace zarn::yaml {
namespace {

// ASCII bytes that the subset takes anywhere: printable, tab and line feed.
constexpr std::array<bool, 128> kAsciiAllowed = [] {
  std::array<bool, 128> allowed{};
  for (int c = 0x20; c < 0x7F; ++c) allowed[c] = true;
  allowed['\t'] = true;
  allowed['\n'] = true;
  return allowed;
}();

// Bytes at which a plain scalar needs a closer look.
constexpr std::array<bool, 256> kPlainStops = [] {
  std::array<bool, 256> stops{};
  stops['\n'] = stops[':'] = stops['#'] = stops['\t'] = true;
  return stops;
}();

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7FULL;

// For a word of ASCII bytes: the high bit of every byte that is not zero.
// Exact per byte (no carry crosses a byte), unlike the usual zero test.
std::uint64_t nonZeroBytes(std::uint64_t word) { return ((word & kLows) + kLows) | word; }

// Whether the eight bytes are printable ASCII, line feeds or tabs.
bool quietWord(std::uint64_t word) {
  if ((word & kHighs) != 0) return false;
  const std::uint64_t printable = (word + kOnes * (0x80 - 0x20)) & nonZeroBytes(word ^ (kOnes * 0x7F));
  const std::uint64_t breakOrTab =
      ~(nonZeroBytes(word ^ (kOnes * '\n')) & nonZeroBytes(word ^ (kOnes * '\t')));
  return ((printable | breakOrTab) & kHighs) == kHighs;
}

// Whether any of the eight bytes is a line feed, colon, hash or tab.
bool hasPlainStop(std::uint64_t word) {
  const std::uint64_t all = nonZeroBytes(word ^ (kOnes * '\n')) & nonZeroBytes(word ^ (kOnes * ':')) &
                            nonZeroBytes(word ^ (kOnes * '#')) & nonZeroBytes(word ^ (kOnes * '\t'));
  return (all & kHighs) != kHighs;
}

#ifdef __SSE2__
// Bit k set where byte k of the 16 at `bytes` is a line feed, colon, hash
// or tab.
unsigned plainStopMask16(const char* bytes) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const auto is = [&](char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); };
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(is('\n'), is(':')), _mm_or_si128(is('#'), is('\t')))));
}

// Bit k set where byte k of the 16 at `bytes` is not printable ASCII, a
// line feed or a tab (bytes of 0x80 and more included).
unsigned notQuietMask16(const char* bytes) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  // Signed, the bytes of 0x80 and more are below 0x20 too.
  const __m128i control = _mm_cmplt_epi8(block, _mm_set1_epi8(0x20));
  const __m128i breakOrTab =
      _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\t')));
  const __m128i bad = _mm_or_si128(_mm_andnot_si128(breakOrTab, control), _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7F)));
  return static_cast<unsigned>(_mm_movemask_epi8(bad));
}

// From `i`, whole blocks of sixteen bytes while `Mask` flags none of their
// bytes: the position of the first byte flagged, or where fewer than
// sixteen bytes are left.
template <unsigned (*Mask)(const char*)>
std::size_t skipBlocks(std::string_view text, std::size_t i) {
  for (; i + 16 <= text.size(); i += 16) {
    const unsigned mask = Mask(text.data() + i);
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
  return i;
}
#endif

// Position of the first of the bytes `Stops` at or after `i`, or the end.
template <char... Stops>
std::size_t findFirst(std::string_view text, std::size_t i) {
  const std::size_t n = text.size();
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    const std::uint64_t clear = (nonZeroBytes(word ^ (kOnes * static_cast<unsigned char>(Stops))) & ...);
    if ((clear & kHighs) != kHighs) break;
  }
  while (i < n && ((text[i] != Stops) && ...)) ++i;
  return i;
}

// Length of the valid UTF-8 sequence of a code point the subset takes that
// starts at text[i] (a byte of 0x80 or more), or 0.
std::size_t subsetSequence(std::string_view text, std::size_t i) {
  // Two- and three-byte sequences (most letters beyond ASCII) are decoded
  // here; the rest goes through the general decoder.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const auto continuation = [&](std::size_t k) { return (byte(k) & 0xC0) == 0x80; };
  if (byte(0) >= 0xC2 && byte(0) <= 0xDF && i + 1 < text.size() && continuation(1)) {
    const char32_t value = (char32_t{byte(0)} & 0x1F) << 6 | (byte(1) & 0x3F);
    return value >= 0xA0 ? 2 : 0;
  }
  if (byte(0) >= 0xE0 && byte(0) <= 0xEF && i + 2 < text.size() && continuation(1) && continuation(2)) {
    const char32_t value = (char32_t{byte(0)} & 0x0F) << 12 | (char32_t{byte(1)} & 0x3F) << 6 | (byte(2) & 0x3F);
    if (value >= 0x800 && (value < 0xD800 || value > 0xDFFF)) {
      return value == 0x2028 || value == 0x2029 || value == 0xFEFF || value == 0xFFFE || value == 0xFFFF ? 0 : 3;
    }
  }
  std::size_t end = i;
  const char32_t value = text::DecodeUtf8(text, end);
  // An invalid sequence decodes as U+FFFD of one byte.
  if (value == text::kReplacementCharacter && end - i == 1) return 0;
  if (value < 0xA0 || value == 0x2028 || value == 0x2029 || value == 0xFEFF || value == 0xFFFE ||
      value == 0xFFFF) {
    return 0;
  }
  return end - i;
}

bool atLineEnd(std::string_view text, std::size_t at) { return at == text.size() || text[at] == '\n'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One escape after a backslash at text[at]; `end` is past it. The escapes
// are those libyaml reads, except a backslash before a line break.
bool readEscape(std::string_view text, std::size_t at, std::size_t& end, std::string& out) {
  if (at + 1 >= text.size()) return false;
  std::size_t digits = 0;
  switch (text[at + 1]) {
    // clang-format off
    case '0': out += '\0'; break;
    case 'a': out += '\a'; break;
    case 'b': out += '\b'; break;
    case 't': out += '\t'; break;
    case 'n': out += '\n'; break;
    case 'v': out += '\v'; break;
    case 'f': out += '\f'; break;
    case 'r': out += '\r'; break;
    case 'e': out += '\x1B'; break;
    case ' ': out += ' '; break;
    case '"': out += '"'; break;
    case '\\': out += '\\'; break;
    case 'N': text::AppendUtf8(out, 0x85); break;
    case '_': text::AppendUtf8(out, 0xA0); break;
    case 'L': text::AppendUtf8(out, 0x2028); break;
    case 'P': text::AppendUtf8(out, 0x2029); break;
    case 'x': digits = 2; break;
    case 'u': digits = 4; break;
    case 'U': digits = 8; break;
    default: return false;
      // clang-format on
  }
  end = at + 2;
  if (digits == 0) return true;
  if (end + digits > text.size()) return false;
  char32_t value = 0;
  for (std::size_t k = 0; k < digits; ++k) {
    const int digit = hexDigit(text[end + k]);
    if (digit < 0) return false;
    value = (value << 4) | static_cast<char32_t>(digit);
  }
  if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return false;
  text::AppendUtf8(out, value);
  end += digits;
  return true;
}

// The value of a quoted scalar whose closing quote is at `close`: a view of
// the text, or, once an escape was copied, the scratch with the rest after
// `chunk` appended.
std::string_view closeQuoted(std::string_view text, std::size_t start, std::size_t chunk, std::size_t close,
                             bool copied, std::string& scratch) {
  if (!copied) return text.substr(start, close - start);
  scratch.append(text.substr(chunk, close - chunk));
  return scratch;
}

}  // namespace

bool IsSubsetText(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
#ifdef __SSE2__
    i = skipBlocks<notQuietMask16>(text, i);
    if (i == n) break;
#endif
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      if (quietWord(word)) {
        i += 8;
        continue;
      }
    }
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (!kAsciiAllowed[byte]) return false;
      ++i;
      continue;
    }
    const std::size_t length = subsetSequence(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

PlainEnd ScanPlain(std::string_view text, std::size_t at, std::size_t& end) {
  const std::size_t n = text.size();
  std::size_t i = at;
  while (i < n) {
    // By blocks of sixteen bytes to the next byte that needs a look.
#ifdef __SSE2__
    i = skipBlocks<plainStopMask16>(text, i);
    if (i == n) break;
#endif
    // Without blocks, short texts go byte by byte and longer ones by words.
    if (i >= at + 16 && i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      if (!hasPlainStop(word)) {
        i += 8;
        continue;
      }
    }
    const char c = text[i];
    if (!kPlainStops[static_cast<unsigned char>(c)]) {
      ++i;
      continue;
    }
    if (c == '\n') break;
    if (c == '\t') {
      ++i;
      continue;
    }
    if (c == ':') {
      if (i + 1 == n || text[i + 1] == ' ' || text[i + 1] == '\n') {
        end = i;
        return PlainEnd::Colon;
      }
      if (text[i + 1] == '\t') return PlainEnd::Declined;
    } else if (i > at && (text[i - 1] == ' ' || text[i - 1] == '\t')) {
      return PlainEnd::Declined;  // " #" starts a comment
    }
    ++i;
  }
  if (i > at && (text[i - 1] == ' ' || text[i - 1] == '\t')) return PlainEnd::Declined;
  end = i;
  return PlainEnd::Line;
}

bool ReadSingleQuoted(std::string_view text, std::size_t at, std::size_t& end, std::string& scratch,
                      std::string_view& value) {
  const std::size_t n = text.size();
  const std::size_t start = at + 1;
  bool copied = false;
  std::size_t chunk = start;
  for (std::size_t i = findFirst<'\'', '\n', '\t'>(text, start); i < n;
       i = findFirst<'\'', '\n', '\t'>(text, i)) {
    if (text[i] != '\'') return false;
    if (i + 1 < n && text[i + 1] == '\'') {
      if (!copied) scratch.clear(), copied = true;
      scratch.append(text.substr(chunk, i + 1 - chunk));
      chunk = i + 2;
      i += 2;
      continue;
    }
    value = closeQuoted(text, start, chunk, i, copied, scratch);
    end = i + 1;
    return true;
  }
  return false;
}

bool ReadDoubleQuoted(std::string_view text, std::size_t at, std::size_t& end, std::string& scratch,
                      std::string_view& value) {
  const std::size_t n = text.size();
  const std::size_t start = at + 1;
  bool copied = false;
  std::size_t chunk = start;
  for (std::size_t i = findFirst<'"', '\\', '\n', '\t'>(text, start); i < n;
       i = findFirst<'"', '\\', '\n', '\t'>(text, i)) {
    const char c = text[i];
    if (c == '\n' || c == '\t') return false;
    if (c == '\\') {
      if (!copied) scratch.clear(), copied = true;
      scratch.append(text.substr(chunk, i - chunk));
      if (!readEscape(text, i, i, scratch)) return false;
      chunk = i;
      continue;
    }
    value = closeQuoted(text, start, chunk, i, copied, scratch);
    end = i + 1;
    return true;
  }
  return false;
}

bool ReadLiteral(std::string_view text, std::size_t at, std::size_t ownerColumn, std::size_t& next,
                 std::string& scratch, std::string_view& value) {
  const std::size_t n = text.size();
  std::size_t i = at + 1;
  std::size_t indicator = 0;
  bool strip = false;
  bool keep = false;
  for (int k = 0; k < 2 && i < n; ++k) {
    const char c = text[i];
    if (c >= '1' && c <= '9' && indicator == 0) {
      indicator = static_cast<std::size_t>(c - '0');
    } else if ((c == '-' || c == '+') && !strip && !keep) {
      (c == '-' ? strip : keep) = true;
    } else {
      break;
    }
    ++i;
  }
  if (i == n || text[i] != '\n') return false;
  std::size_t line = i + 1;
  std::size_t indent = ownerColumn + indicator;
  if (indicator == 0) {
    // The first line gives the indentation; it must hold content.
    std::size_t spaces = 0;
    while (line + spaces < n && text[line + spaces] == ' ') ++spaces;
    if (atLineEnd(text, line + spaces) || text[line + spaces] == '\t' || spaces <= ownerColumn) return false;
    indent = spaces;
  }
  scratch.clear();
  std::size_t contentLines = 0;
  std::size_t breaks = 0;     // empty lines since the last content line
  bool lastHadBreak = false;  // whether the last content line ended in a line break
  std::string_view only;      // the first content line
  while (line < n) {
    std::size_t spaces = 0;
    while (spaces < indent && line + spaces < n && text[line + spaces] == ' ') ++spaces;
    const std::size_t r = line + spaces;
    if (r == n) break;
    if (text[r] == '\n') {
      ++breaks;
      line = r + 1;
      continue;
    }
    if (spaces < indent) {
      if (text[r] == '\t') return false;
      break;
    }
    const void* found = std::memchr(text.data() + r, '\n', n - r);
    const std::size_t e = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : n;
    if (contentLines > 0) scratch += '\n';
    if (contentLines == 0 && breaks == 0) only = text.substr(r, e - r);
    scratch.append(breaks, '\n');
    scratch.append(text.substr(r, e - r));
    ++contentLines;
    breaks = 0;
    lastHadBreak = e < n;
    line = e < n ? e + 1 : n;
  }
  if (!strip && lastHadBreak) scratch += '\n';
  if (keep) {
    // Every trailing line break stays; a block of breaks only is left to
    // the general reader.
    if (contentLines == 0 || !lastHadBreak) return false;
    scratch.append(breaks, '\n');
  }
  next = line;
  if (contentLines == 1 && only.size() == scratch.size()) {
    value = only;
  } else {
    value = scratch;
  }
  return true;
}

}  // namespace zarn::yaml

#include "libraries/utilities/yaml/scalar-style.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zarn::yaml {
namespace {

constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Words that a plain scalar may not be, for some reader, a text, and their
// first characters.
constexpr std::array<std::string_view, 28> kNonTextWords = {
    "~",  "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE",
    "y",  "Y",    "yes",  "Yes",  "YES",  "n",    "N",    "no",    "No",    "NO",
    "on", "On",   "ON",   "off",  "Off",  "OFF",  "<<",   "=",
};
constexpr std::size_t kLongestWord = 5;
constexpr std::string_view kWordStarts = "~nNtTfFyYoO<=";
constexpr std::array<bool, 256> kWordStartBytes = [] {
  std::array<bool, 256> starts{};
  for (const char c : kWordStarts) starts[static_cast<unsigned char>(c)] = true;
  return starts;
}();

// A word of at most kLongestWord bytes as one number, its length in the
// top byte (so that no word, "\0" included, packs to the zero that fills
// the table below): the words check then compares numbers, not texts.
constexpr std::uint64_t packWord(std::string_view word) {
  std::uint64_t packed = word.size();
  for (const char c : word) packed = packed << 8 | static_cast<unsigned char>(c);
  return packed;
}

// The packed words by their length; at most seven share one.
constexpr auto kPackedWordsByLength = [] {
  std::array<std::array<std::uint64_t, 8>, kLongestWord + 1> rows{};
  std::array<std::size_t, kLongestWord + 1> used{};
  for (const std::string_view word : kNonTextWords) rows[word.size()][used[word.size()]++] = packWord(word);
  return rows;
}();

// Whether `text` (of at most kLongestWord bytes) is one of the words.
bool isNonTextWord(std::string_view text) {
  const std::uint64_t packed = packWord(text);
  const auto& row = kPackedWordsByLength[text.size()];
  return std::find(row.begin(), row.end(), packed) != row.end();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` (not empty) starts like a number or is short enough and
// starts like one of the words: only such a text can read as another type.
bool mayReadAsNonText(std::string_view text) {
  const char first = text[0];
  return isDigit(first) || first == '+' || first == '-' || first == '.' ||
         (text.size() <= kLongestWord && kWordStartBytes[static_cast<unsigned char>(first)]);
}

// Decodes the UTF-8 sequence at `i`: its length, or 0 when it is not valid
// (bad lead byte, bad continuation, overlong form, surrogate, beyond U+10FFFF).
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& character) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    character = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  character = value;
  return length;
}

// Characters that only a double-quoted scalar can hold: control characters
// other than tab and line feed, C1 controls (NEL among them), the Unicode
// line and paragraph separators, the byte order mark and the two
// non-characters that readers reject.
bool needsEscape(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

struct Analysis {
  bool escape = false;  // a character that needs an escape, or invalid UTF-8
  bool tab = false;
  bool lineBreak = false;
  bool plainChars = true;  // no ": ", " #", leading or trailing blank, leading indicator
};

// Bytes that need no look at their neighbours: printable ASCII other than
// the colon and the hash.
constexpr std::array<bool, 256> kQuietBytes = [] {
  std::array<bool, 256> quiet{};
  for (int c = 0x20; c < 0x7F; ++c) quiet[c] = c != ':' && c != '#';
  return quiet;
}();

constexpr std::array<bool, 256> kIndicatorBytes = [] {
  std::array<bool, 256> indicator{};
  for (const char c : kIndicators) indicator[static_cast<unsigned char>(c)] = true;
  return indicator;
}();

// Bytes a plain scalar may not start with (an indicator or a blank) and
// may not end with (a blank or a colon).
constexpr std::array<bool, 256> kBadFirstBytes = [] {
  std::array<bool, 256> bad = kIndicatorBytes;
  bad[' '] = bad['\t'] = true;
  return bad;
}();
constexpr std::array<bool, 256> kBadLastBytes = [] {
  std::array<bool, 256> bad{};
  bad[' '] = bad['\t'] = bad[':'] = true;
  return bad;
}();

// The texts are looked at in blocks of this many bytes.
constexpr std::size_t kBlock = 16;

// Bit k set where byte k of the kBlock bytes at `bytes` is not quiet (see
// kQuietBytes): controls (tab and line feed among them), DEL, the colon,
// the hash and every byte of 0x80 and more.
unsigned loudMask(const char* bytes) {
#ifdef __SSE2__
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  // Signed, the bytes of 0x80 and more are below 0x20 too.
  const __m128i low = _mm_cmplt_epi8(block, _mm_set1_epi8(0x20));
  const __m128i loud = _mm_or_si128(
      _mm_or_si128(low, _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7F))),
      _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(':')), _mm_cmpeq_epi8(block, _mm_set1_epi8('#'))));
  return static_cast<unsigned>(_mm_movemask_epi8(loud));
#else
  unsigned mask = 0;
  for (std::size_t k = 0; k < kBlock; ++k) {
    if (!kQuietBytes[static_cast<unsigned char>(bytes[k])]) mask |= 1u << k;
  }
  return mask;
#endif
}

// The loud mask of the block that starts at `i`, with no load reading past
// the text. The last block of a text of a block or more is the text's last
// kBlock bytes, the mask shifted past the bytes already looked at. A
// shorter text is copied into a zeroed block by two overlapping loads of
// fixed size (most keys and ids are this short).
unsigned loudMaskAt(std::string_view text, std::size_t i) {
  const std::size_t left = text.size() - i;
  if (left >= kBlock) return loudMask(text.data() + i);
  if (i > 0) return loudMask(text.data() + text.size() - kBlock) >> (kBlock - left);
  const char* bytes = text.data();
  char copy[kBlock] = {};
  if (left >= 8) {
    std::memcpy(copy, bytes, 8);
    std::memcpy(copy + left - 8, bytes + left - 8, 8);
  } else if (left >= 4) {
    std::memcpy(copy, bytes, 4);
    std::memcpy(copy + left - 4, bytes + left - 4, 4);
  } else {
    copy[0] = bytes[0];
    copy[left / 2] = bytes[left / 2];
    copy[left - 1] = bytes[left - 1];
  }
  return loudMask(copy) & ((1u << left) - 1);
}

// For lead bytes that alone show that their sequence, once its
// continuation bytes follow, is valid and needs no escape, the sequence's
// length: 2 for C3 to DF, 3 for E1, E3 to EC and EE (most letters beyond
// ASCII, CJK among them). Not C2 (the C1 controls), E0 (overlong forms),
// E2 (the line and paragraph separators), ED (surrogates), EF (the byte
// order mark and the non-characters) or four-byte leads: 0, for the
// general decoder.
constexpr std::array<std::uint8_t, 256> kPlainLeadLengths = [] {
  std::array<std::uint8_t, 256> lengths{};
  for (int lead = 0xC3; lead <= 0xDF; ++lead) lengths[lead] = 2;
  for (int lead = 0xE1; lead <= 0xEE; ++lead) lengths[lead] = 3;
  lengths[0xE2] = lengths[0xED] = 0;
  return lengths;
}();

// Length of the UTF-8 sequence at text[i] (a byte of 0x80 or more) when it
// is valid and its character needs no escape, or 0.
std::size_t plainSequence(std::string_view text, std::size_t i) {
  const auto continuation = [&](std::size_t k) {
    return (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
  };
  const std::size_t length = kPlainLeadLengths[static_cast<unsigned char>(text[i])];
  if (length != 0 && i + length <= text.size() && continuation(1) && (length == 2 || continuation(2))) {
    return length;
  }
  char32_t character = 0;
  const std::size_t decoded = decodeUtf8(text, i, character);
  return decoded == 0 || needsEscape(character) ? 0 : decoded;
}

// Looks at the loud character at text[i] (with the run of characters
// beyond ASCII that it starts) and returns the position after it. A
// character that needs an escape decides the style alone, so after one
// the caller stops.
std::size_t lookAt(std::string_view text, std::size_t i, Analysis& a) {
  const char c = text[i];
  if (static_cast<unsigned char>(c) >= 0x80) {
    // Characters beyond ASCII come in runs (a word, a sentence in CJK
    // script), taken here at once rather than one mask bit each.
    std::size_t at = i;
    do {
      const std::size_t length = plainSequence(text, at);
      if (length == 0) {
        a.escape = true;
        return at + 1;
      }
      at += length;
    } while (at < text.size() && static_cast<unsigned char>(text[at]) >= 0x80);
    return at;
  }
  if (c == '\n') {
    a.lineBreak = true;
  } else if (c == '\t') {
    a.tab = true;
  } else if (c == ':') {
    if (i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) a.plainChars = false;
  } else if (c == '#') {
    if (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t')) a.plainChars = false;
  } else {
    a.escape = true;  // the other controls and DEL
  }
  return i + 1;
}

// One pass over the text: blocks whose bytes are all quiet are passed at
// once, and in the others only the loud bytes are looked at. A character
// that runs past its block moves the start of the next block behind it.
Analysis analyse(std::string_view text) {
  Analysis a;
  if (text.empty()) return a;
  if (kBadFirstBytes[static_cast<unsigned char>(text.front())] ||
      kBadLastBytes[static_cast<unsigned char>(text.back())] || text.starts_with("...")) {
    a.plainChars = false;
  }
  for (std::size_t i = 0; i < text.size();) {
    std::size_t next = i + kBlock;
    for (unsigned mask = loudMaskAt(text, i); mask != 0;) {
      const std::size_t after = lookAt(text, i + static_cast<std::size_t>(std::countr_zero(mask)), a);
      if (a.escape) return a;
      if (after >= i + kBlock) {
        next = after;
        break;
      }
      mask &= ~0u << (after - i);
    }
    i = next;
  }
  return a;
}

// [-+]? then a 1.1 or core number: 0b/0o/0x forms, or digits with "_", "."
// and ":" (sexagesimal) and an optional exponent.
bool looksNumeric(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty()) return false;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'o' || text[1] == 'x')) {
    const char base = text[1];
    for (const char c : text.substr(2)) {
      const bool ok = c == '_' || (base == 'b'   ? (c == '0' || c == '1')
                                   : base == 'o' ? (c >= '0' && c <= '7')
                                                 : (isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')));
      if (!ok) return false;
    }
    return true;
  }
  if (text == ".inf" || text == ".Inf" || text == ".INF" || text == ".nan" || text == ".NaN" ||
      text == ".NAN") {
    return true;
  }
  if (!isDigit(text[0]) && text[0] != '.') return false;
  std::size_t i = 0;
  bool digit = false;
  while (i < text.size() && (isDigit(text[i]) || text[i] == '_' || text[i] == '.' || text[i] == ':')) {
    digit = digit || isDigit(text[i]);
    ++i;
  }
  if (!digit) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const std::size_t start = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == start) return false;
  }
  return i == text.size();
}

// yyyy-m-d, alone or followed by a time.
bool looksLikeTimestamp(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && i < 4 && isDigit(text[i])) ++i;
  if (i != 4 || i >= text.size() || text[i] != '-') return false;
  for (int part = 0; part < 2; ++part) {
    if (text[i] != '-') return false;
    const std::size_t start = ++i;
    while (i < text.size() && i - start < 2 && isDigit(text[i])) ++i;
    if (i == start) return false;
    if (part == 0 && i >= text.size()) return false;
  }
  return i == text.size() || text[i] == 'T' || text[i] == 't' || text[i] == ' ' || text[i] == '\t';
}

void appendHex(std::string& out, char prefix, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '\\';
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

void appendDoubleQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (kQuietBytes[static_cast<unsigned char>(c)] && c != '"' && c != '\\') {
      const std::size_t start = i;
      while (i < text.size() && kQuietBytes[static_cast<unsigned char>(text[i])] && text[i] != '"' &&
             text[i] != '\\') {
        ++i;
      }
      out.append(text.substr(start, i - start));
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\0':
          out += "\\0";
          break;
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\v':
          out += "\\v";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\x1B':
          out += "\\e";
          break;
        default:
          if (needsEscape(static_cast<char32_t>(c))) {
            appendHex(out, 'x', static_cast<unsigned char>(c), 2);
          } else {
            out += c;
          }
      }
      ++i;
      continue;
    }
    char32_t character = 0;
    const std::size_t length = decodeUtf8(text, i, character);
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    if (character == 0x85) {
      out += "\\N";
    } else if (character == 0x2028) {
      out += "\\L";
    } else if (character == 0x2029) {
      out += "\\P";
    } else if (character <= 0x9F) {
      appendHex(out, 'x', static_cast<unsigned>(character), 2);
    } else if (needsEscape(character)) {
      appendHex(out, 'u', static_cast<unsigned>(character), 4);
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  out += '"';
}

void appendSingleQuoted(std::string& out, std::string_view text) {
  out += '\'';
  for (std::size_t quote; (quote = text.find('\'')) != std::string_view::npos;) {
    out.append(text.substr(0, quote + 1));
    out += '\'';
    text.remove_prefix(quote + 1);
  }
  out.append(text);
  out += '\'';
}

// Whether `text` is a non-empty run of lower-case ASCII letters.
bool isLowerWord(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

}  // namespace

bool ReadsAsNonText(std::string_view text) {
  if (text.empty()) return true;
  const char first = text[0];
  if (isDigit(first) || first == '+' || first == '-' || first == '.') {
    return looksNumeric(text) || looksLikeTimestamp(text);
  }
  if (text.size() > kLongestWord || !kWordStartBytes[static_cast<unsigned char>(first)]) return false;
  return isNonTextWord(text);
}

TextStyle ChooseTextStyle(std::string_view text) {
  if (text.empty()) return TextStyle::DoubleQuoted;
  const Analysis a = analyse(text);
  if (a.escape) return TextStyle::DoubleQuoted;
  if (a.lineBreak) {
    // A text of line breaks only has no line to hold them.
    return text.find_first_not_of('\n') == std::string_view::npos ? TextStyle::DoubleQuoted
                                                                  : TextStyle::Literal;
  }
  // A tab inside a plain scalar is part of it; next to a blank, a colon or
  // a hash it is covered by plainChars. Quoted, tabs are escaped.
  if ((a.tab && !a.plainChars) || (mayReadAsNonText(text) && ReadsAsNonText(text))) {
    return TextStyle::DoubleQuoted;
  }
  return a.plainChars ? TextStyle::Plain : TextStyle::SingleQuoted;
}

void AppendQuoted(std::string& out, std::string_view text, TextStyle style) {
  if (style == TextStyle::SingleQuoted) {
    appendSingleQuoted(out, text);
  } else {
    appendDoubleQuoted(out, text);
  }
}

void AppendKeyScalar(std::string& out, std::string_view key) {
  // Most keys are names of fields, words of lower-case letters: such a word
  // has nothing the analysis would find (no indicator, blank, break, colon,
  // hash or escape), so only the words check decides its style.
  if (isLowerWord(key) && !(key.size() <= kLongestWord &&
                            kWordStartBytes[static_cast<unsigned char>(key[0])] && isNonTextWord(key))) {
    out += key;
    return;
  }
  AppendFlowScalar(out, key, ChooseTextStyle(key));
}

void AppendLiteral(std::string& out, std::string_view text, std::string_view before, std::size_t ownerColumn,
                   std::size_t contentColumn) {
  // The final line breaks go to the chomping indicator: none strips, one
  // clips, more keep.
  const std::string_view body = text.substr(0, text.find_last_not_of('\n') + 1);
  const std::size_t finalBreaks = text.size() - body.size();
  out += before;
  out += '|';
  // Without an indicator the reader takes the indentation from the first
  // non-empty line, which would swallow leading blanks of the text.
  if (text.front() == ' ' || text.front() == '\t' || text.front() == '\n') {
    out += static_cast<char>('0' + (contentColumn - ownerColumn));
  }
  if (finalBreaks == 0) out += '-';
  if (finalBreaks > 1) out += '+';
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    out += '\n';
    if (end > start) {
      out.append(contentColumn, ' ');
      out.append(body.substr(start, end - start));
    }
    start = end + 1;
  }
  // The last content line's break ends the scalar's line; the other
  // final breaks are empty lines.
  if (finalBreaks > 1) out.append(finalBreaks - 1, '\n');
}

}  // namespace zarn::yaml

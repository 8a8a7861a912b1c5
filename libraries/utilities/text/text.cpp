#include "libraries/utilities/text/text.h"

#include <utf8proc.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cassert>

namespace zarn::text {
namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Code points of the Unicode White_Space property (utf8proc has no query
// for it, and the list is small and stable).
constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

bool isValidCodePoint(char32_t character) {
  return character <= 0x10FFFF && (character < 0xD800 || character > 0xDFFF);
}

// The ASCII part of the White_Space property: tab to carriage return, and
// space.
bool isAsciiWhiteSpace(unsigned char byte) { return byte == ' ' || (byte >= 0x09 && byte <= 0x0D); }

utf8proc_int32_t toUtf8proc(char32_t character) { return static_cast<utf8proc_int32_t>(character); }

// Maps every character of `text` through `map`; ASCII bytes take the
// caller's byte mapping so that plain text costs no decoding.
template <class ByteMap, class CharMap>
std::string mapCharacters(std::string_view text, ByteMap mapByte, CharMap mapChar) {
  std::string out;
  out.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    const auto byte = static_cast<unsigned char>(text[position]);
    if (byte < 0x80) {
      out += static_cast<char>(mapByte(byte));
      ++position;
      continue;
    }
    AppendUtf8(out, mapChar(DecodeUtf8(text, position)));
  }
  return out;
}

}  // namespace

char32_t DecodeUtf8(std::string_view text, std::size_t& position) {
  assert(position < text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + position;
  const std::size_t available = text.size() - position;
  const unsigned char lead = bytes[0];
  if (lead < 0x80) {
    ++position;
    return lead;
  }
  std::size_t length = 0;
  char32_t character = 0;
  // Bounds of the second byte exclude overlong forms, surrogates and values
  // beyond U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    character = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    character = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    character = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++position;
    return kReplacementCharacter;
  }
  if (available < length || bytes[1] < low || bytes[1] > high) {
    ++position;
    return kReplacementCharacter;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!isContinuation(bytes[i])) {
      ++position;
      return kReplacementCharacter;
    }
    character = (character << 6) | (bytes[i] & 0x3F);
  }
  position += length;
  return character;
}

void AppendUtf8(std::string& out, char32_t character) {
  if (!isValidCodePoint(character)) character = kReplacementCharacter;
  if (character < 0x80) {
    out += static_cast<char>(character);
  } else if (character < 0x800) {
    out += static_cast<char>(0xC0 | (character >> 6));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    out += static_cast<char>(0xE0 | (character >> 12));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (character >> 18));
    out += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  }
}

bool IsValidUtf8(std::string_view text) {
  std::size_t position = 0;
  while (position < text.size()) {
    if (static_cast<unsigned char>(text[position]) < 0x80) {
      ++position;
      continue;
    }
    const std::size_t start = position;
    // A genuine U+FFFD in the text is three bytes long; a replacement for a
    // bad byte advances by one.
    if (DecodeUtf8(text, position) == kReplacementCharacter && position - start != 3) return false;
  }
  return true;
}

bool IsLetter(char32_t character) {
  if (!isValidCodePoint(character)) return false;
  switch (utf8proc_category(toUtf8proc(character))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

bool IsWhiteSpace(char32_t character) {
  if (character < 0x80) return isAsciiWhiteSpace(static_cast<unsigned char>(character));
  if (character > 0x3000) return false;
  for (const char32_t space : kWhiteSpace) {
    if (space == character) return true;
  }
  return false;
}

StrongDirection StrongDirectionOf(char32_t character) {
  if (character < 0x80) {
    const bool letter = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
    return letter ? StrongDirection::LeftToRight : StrongDirection::None;
  }
  if (!isValidCodePoint(character)) return StrongDirection::None;
  switch (utf8proc_get_property(toUtf8proc(character))->bidi_class) {
    case UTF8PROC_BIDI_CLASS_L:
      return StrongDirection::LeftToRight;
    case UTF8PROC_BIDI_CLASS_R:
    case UTF8PROC_BIDI_CLASS_AL:
      return StrongDirection::RightToLeft;
    default:
      return StrongDirection::None;
  }
}

char32_t ToUpper(char32_t character) {
  if (character < 0x80) return character >= 'a' && character <= 'z' ? character - 'a' + 'A' : character;
  if (!isValidCodePoint(character)) return character;
  // The sharp s has no one-to-one upper case in the Unicode data; utf8proc
  // maps it to the capital sharp s all the same.
  if (character == 0x00DF) return character;
  return static_cast<char32_t>(utf8proc_toupper(toUtf8proc(character)));
}

char32_t ToLower(char32_t character) {
  if (character < 0x80) return character >= 'A' && character <= 'Z' ? character - 'A' + 'a' : character;
  if (!isValidCodePoint(character)) return character;
  return static_cast<char32_t>(utf8proc_tolower(toUtf8proc(character)));
}

std::string ToUpper(std::string_view text) {
  return mapCharacters(
      text, [](unsigned char byte) { return byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte; },
      [](char32_t character) { return ToUpper(character); });
}

std::string ToLower(std::string_view text) {
  return mapCharacters(
      text, [](unsigned char byte) { return byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte; },
      [](char32_t character) { return ToLower(character); });
}

namespace {

#ifdef __SSE2__
// ASCII white space (tab, line feed, vertical tab, form feed, carriage
// return, space) among 16 bytes, one bit per byte.
unsigned asciiWhiteSpaceMask(const char* bytes) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  // 9 to 13 as 0 to 4 (unsigned, by the offset below the signed minimum).
  const __m128i shifted = _mm_sub_epi8(block, _mm_set1_epi8(static_cast<char>(9 - 128)));
  const __m128i controls = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + 5)));
  const __m128i blanks = _mm_cmpeq_epi8(block, _mm_set1_epi8(' '));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(controls, blanks)));
}
#endif

// Whether a byte beyond ASCII can be the lead byte of a White_Space
// character: those are U+0085, U+00A0 (C2), U+1680 (E1), U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F (E2) and U+3000 (E3). Other text (CJK,
// accented letters) needs no decoding to be seen not to be white space.
bool mayStartWhiteSpace(unsigned char byte) { return byte == 0xC2 || (byte >= 0xE1 && byte <= 0xE3); }

}  // namespace

std::string_view TrimWhiteSpace(std::string_view text) {
  std::size_t start = 0;
#ifdef __SSE2__
  // Runs of ASCII white space (indentation) by 16 bytes at a time.
  for (; start + 16 <= text.size(); start += 16) {
    const unsigned white = asciiWhiteSpaceMask(text.data() + start);
    if (white != 0xFFFF) {
      start += static_cast<std::size_t>(std::countr_one(white));
      break;
    }
  }
#endif
  while (start < text.size()) {
    const auto byte = static_cast<unsigned char>(text[start]);
    if (byte < 0x80) {
      if (!isAsciiWhiteSpace(byte)) break;
      ++start;
      continue;
    }
    if (!mayStartWhiteSpace(byte)) break;
    std::size_t next = start;
    if (!IsWhiteSpace(DecodeUtf8(text, next))) break;
    start = next;
  }
  std::size_t end = text.size();
#ifdef __SSE2__
  for (; end >= start + 16; end -= 16) {
    const unsigned white = asciiWhiteSpaceMask(text.data() + end - 16);
    if (white != 0xFFFF) {
      end -= static_cast<std::size_t>(std::countl_one(white << 16));
      break;
    }
  }
#endif
  while (end > start) {
    const auto last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80) {
      if (!isAsciiWhiteSpace(last)) break;
      --end;
      continue;
    }
    // Step back to the lead byte of the last character (White_Space
    // characters are at most three bytes long) and decode it forwards.
    std::size_t lead = end - 1;
    while (lead > start && end - lead < 3 && isContinuation(static_cast<unsigned char>(text[lead]))) --lead;
    if (!mayStartWhiteSpace(static_cast<unsigned char>(text[lead]))) break;
    std::size_t next = lead;
    const char32_t character = DecodeUtf8(text.substr(0, end), next);
    if (next != end || !IsWhiteSpace(character)) break;
    end = lead;
  }
  return text.substr(start, end - start);
}

}  // namespace zarn::text

// Character references shared by the lexer and DecodeCharacterReferences:
// the named-reference table and the rules for numeric references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarn::html {

struct NamedReferenceMatch {
  // Bytes of the matched name (its ';' included), 0 when no name matches.
  std::size_t length = 0;
  // Replacement text in UTF-8.
  std::string_view value;
};

// The longest name of the table that `text` (the input after the '&')
// starts with.
NamedReferenceMatch MatchNamedReference(std::string_view text);

// Largest value a numeric reference accumulator needs to keep: any value
// above it is out of range and replaced alike, so accumulation saturates.
inline constexpr std::uint32_t kReferenceOverflow = 0x110000;

// The code point a numeric reference with this value stands for: U+FFFD
// for 0, surrogates and values beyond U+10FFFF; the replacement table for
// 0x80-0x9F; the value itself otherwise.
char32_t NumericReferenceCodePoint(std::uint32_t value);

// Adds `digit` (0-15) to a numeric reference value, saturating.
inline std::uint32_t AccumulateReference(std::uint32_t value, std::uint32_t base, std::uint32_t digit) {
  const std::uint64_t next = static_cast<std::uint64_t>(value) * base + digit;
  return next >= kReferenceOverflow ? kReferenceOverflow : static_cast<std::uint32_t>(next);
}

struct DecodedReference {
  // Bytes of the reference from its '&' on; 0 when the '&' starts none and
  // is plain text.
  std::size_t length = 0;
  // Replacement text in UTF-8 (in the table or in the caller's buffer).
  std::string_view value;
};

// Decodes the character reference at the start of `text` (which starts
// with '&') as the lexer does in text or, with `inAttribute`, in attribute
// values, where a legacy name without ';' followed by '=' or an
// alphanumeric is no reference. Numeric results are written to `buffer`.
DecodedReference DecodeReferenceAt(std::string_view text, bool inAttribute, char (&buffer)[4]);

// Writes `c` (at most U+10FFFF) as UTF-8 to `out`, which has room for 4
// bytes; returns the number of bytes.
std::size_t EncodeUtf8(char32_t c, char* out);

inline void AppendUtf8(std::string& out, char32_t c) {
  char buffer[4];
  out.append(buffer, EncodeUtf8(c, buffer));
}

}  // namespace zarn::html

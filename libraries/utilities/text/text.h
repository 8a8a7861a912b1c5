// Text services: Unicode classes and case mapping (utf8proc), UTF-8
// decoding, Base64, URL encoding, digests (libcrypto) and FNV-1a; the
// seeded hash of hash tables is in hash.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "libraries/utilities/error/error.h"

namespace zarn::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes one character at `position` and advances it. A byte that does not
// start a valid UTF-8 sequence decodes as U+FFFD and advances by one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& position);
void AppendUtf8(std::string& out, char32_t character);
// Whether `text` is valid UTF-8.
bool IsValidUtf8(std::string_view text);

bool IsLetter(char32_t character);      // Unicode general category L*
bool IsWhiteSpace(char32_t character);  // Unicode White_Space property
// The direction a character sets in bidirectional text: its Bidi_Class is
// L (left to right), R or AL (right to left), or another (none).
enum class StrongDirection : std::uint8_t { None, LeftToRight, RightToLeft };
StrongDirection StrongDirectionOf(char32_t character);
char32_t ToUpper(char32_t character);   // simple one-to-one mapping
char32_t ToLower(char32_t character);
// Every character mapped; invalid bytes become U+FFFD.
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);
// Unicode White_Space removed from both ends (a view into `text`).
std::string_view TrimWhiteSpace(std::string_view text);

// RFC 4648 section 4, with "=" padding.
std::string Base64Encode(std::string_view bytes);
// Padding required; CR and LF skipped. The error names the position of the
// first bad byte.
Result<std::string> Base64Decode(std::string_view text);

// Form encoding: letters, digits and "-_.~" kept, space as "+", every other
// byte as "%XX" (upper-case hex).
std::string UrlEncode(std::string_view text);
// The same with space as "%20".
std::string RawUrlEncode(std::string_view text);
// "+" as space, "%XX" (either case) as the byte; a bad escape is an error
// naming it.
Result<std::string> UrlDecode(std::string_view text);

// Lower-case hexadecimal digests (empty only if libcrypto itself fails).
std::string Md5Hex(std::string_view bytes);
std::string Sha1Hex(std::string_view bytes);
std::string Sha256Hex(std::string_view bytes);

// 32-bit FNV-1a (offset basis 2166136261, prime 16777619).
std::uint32_t Fnv1a32(std::string_view bytes);
// The same one byte at a time: Fnv1a32Step(...Fnv1a32Step(kFnv1a32Basis,
// b0)..., bn) is Fnv1a32 of b0...bn.
inline constexpr std::uint32_t kFnv1a32Basis = 2166136261u;
constexpr std::uint32_t Fnv1a32Step(std::uint32_t hash, char byte) {
  return (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
}

// Whether `tag` is a well-formed language tag (BCP 47 syntax, letters in
// any case): language with extended subtags, script, region, variants,
// extensions and private use, a private-use tag alone, or one of the
// irregular legacy tags.
bool IsWellFormedLanguageTag(std::string_view tag);

}  // namespace zarn::text

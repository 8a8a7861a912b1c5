// Base64 and URL encodings.
#include <array>
#include <cstdint>

#include "libraries/utilities/text/text.h"

namespace zarn::text {
namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUpperHex = "0123456789ABCDEF";
constexpr std::int8_t kNotBase64 = -1;

// Inverts the alphabet at compile time, so that decoding a character is one table look-up: 'A'
// gives 0, 'a' gives 26, '/' gives 63.
constexpr std::array<std::int8_t, 256> makeBase64Values() {
  std::array<std::int8_t, 256> values{};
  // Zero is the value of 'A', so entries left at zero would let foreign bytes decode as 'A'.
  values.fill(kNotBase64);
  for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) {
    values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}

constexpr std::array<std::int8_t, 256> kBase64Values = makeBase64Values();

// `position` counts from zero over the whole input, skipped line breaks included.
std::unexpected<Error> base64Error(std::size_t position) {
  return Fail("invalid base64 data at input byte " + std::to_string(position));
}

bool isUnreserved(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '_' || byte == '.' || byte == '~';
}

// `space` is appended as it stands, which is the sole difference between the two public encoders.
// The reservation is a lower bound: an escaped byte takes three characters.
std::string urlEncode(std::string_view text, std::string_view space) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // A plain char may be signed; without the cast, a byte such as 0xC3 could be negative and its
    // shifted value would index outside kUpperHex.
    const auto byte = static_cast<unsigned char>(c);
    if (isUnreserved(byte)) {
      out += c;
    } else if (byte == ' ') {
      out += space;
    } else {
      out += '%';
      out += kUpperHex[byte >> 4];
      out += kUpperHex[byte & 0x0F];
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Going through unsigned char keeps a byte above 0x7F from sign-extending over its neighbours
    // in the group.
    const std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64Alphabet[(group >> 18) & 0x3F];
    out += kBase64Alphabet[(group >> 12) & 0x3F];
    out += kBase64Alphabet[(group >> 6) & 0x3F];
    out += kBase64Alphabet[group & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The absent bytes count as zero bits. "f" is 0x66, so the group is 0x660000, its first two
    // sextets are 25 and 32, and the result is "Zg==".
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kBase64Alphabet[(group >> 18) & 0x3F];
    out += kBase64Alphabet[(group >> 12) & 0x3F];
    out += rest == 2 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int filled = 0;         // characters of the current quantum read so far
  int padding = 0;        // "=" read in the current quantum
  bool finished = false;  // a padded quantum ended the data
  for (std::size_t position = 0; position < text.size(); ++position) {
    const char c = text[position];
    if (c == '\r' || c == '\n') continue;
    // Stands after the line-break test, so line breaks may follow the padding but nothing else
    // may.
    if (finished) return base64Error(position);
    if (c == '=') {
      // Padding may fill the last one or two places of a quantum only.
      if (filled < 2) return base64Error(position);
      ++padding;
      ++filled;
    } else {
      const std::int8_t value = kBase64Values[static_cast<unsigned char>(c)];
      if (value == kNotBase64 || padding > 0) return base64Error(position);
      group = group << 6 | static_cast<std::uint32_t>(value);
      ++filled;
    }
    if (filled < 4) continue;
    // A "=" counts in `filled` but shifts nothing in, so the group is six bits short for each one.
    // "Zg==" leaves 0x660; shifted by 12 it is 0x660000, whose top byte is 'f'.
    group <<= 6 * padding;
    out += static_cast<char>((group >> 16) & 0xFF);
    if (padding < 2) out += static_cast<char>((group >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(group & 0xFF);
    finished = padding > 0;
    group = 0;
    filled = 0;
    padding = 0;
  }
  // The input ended inside a quantum; the error names the position just past the last byte.
  if (filled != 0) return base64Error(text.size());
  return out;
}

std::string UrlEncode(std::string_view text) { return urlEncode(text, "+"); }

std::string RawUrlEncode(std::string_view text) { return urlEncode(text, "%20"); }

Result<std::string> UrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // A digit beyond the end of the text reads as -1, so a truncated escape fails in the same
      // way as a wrong digit.
      const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
      // substr stops at the end of the text, so "100%" reports just "%".
      if (high < 0 || low < 0) return Fail("invalid URL escape " + std::string(text.substr(i, 3)));
      out += static_cast<char>(high << 4 | low);
      // Steps over the two digits; the loop's own increment passes the percent sign.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace zarn::text

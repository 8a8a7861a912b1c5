/*
 * Converts between raw text and double-quoted literals. Unquote checks the outer quotes and
 * decodes the body in one pass, giving up with no value at the first malformed piece; Quote
 * accepts any bytes and escapes what would not print. Both walk the input with a byte index that
 * DecodeUtf8 moves past each character beyond ASCII. The escape forms Quote writes are among those
 * Unquote reads, so a form added to one side needs a look at the other.
 */
#include "libraries/commandline/quoting.h"

#include <cstdint>

#include "libraries/utilities/text/text.h"

namespace zarn::commandline {

namespace {

constexpr char kHex[] = "0123456789abcdef";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `count` hexadecimal digits at `at`.
std::optional<std::uint32_t> readHex(std::string_view text, std::size_t at, int count) {
  // Checked before any digit is read, so a literal that ends early, such as "\x4", fails instead
  // of reading past the end.
  if (at + static_cast<std::size_t>(count) > text.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    const int digit = hexValue(text[at + static_cast<std::size_t>(i)]);
    if (digit < 0) return std::nullopt;
    // Eight digits fill the 32 bits exactly, so the largest count used here cannot overflow. "4f"
    // gives 4 * 16 + 15 = 79.
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

bool isScalarValue(std::uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Characters beyond ASCII that do not print: C1 controls, separators other
// than the ASCII blank, common format characters and private use.
bool printsAsIs(char32_t c) {
  // Quote handles ASCII itself, so this line is there for the C1 controls, 0x80 to 0x9F.
  if (c < 0xA0) return false;
  if (c == 0xA0 || c == 0xAD || c == 0x1680 || c == 0x180E || c == 0x061C || c == 0xFEFF) return false;
  if (c >= 0x0600 && c <= 0x0605) return false;
  if (c >= 0x2000 && c <= 0x200F) return false;
  if (c >= 0x2028 && c <= 0x202F) return false;
  if (c >= 0x205F && c <= 0x206F) return false;
  if (c == 0x3000) return false;
  if (c >= 0xE000 && c <= 0xF8FF) return false;
  if (c >= 0xFFF9 && c <= 0xFFFB) return false;
  if (c >= 0xF0000) return false;
  return true;
}

// Writes the highest digit first and pads with zeros: 0x7F with two digits takes shift 4, then 0,
// and gives "\x7f". Digits above the given width would be dropped, so callers choose it from the
// value's range.
void appendHexEscape(std::string& out, char marker, std::uint32_t value, int digits) {
  out += '\\';
  out += marker;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

std::optional<std::string> Unquote(std::string_view literal) {
  // The length test also rejects a lone quote, which is both front and back, and keeps `size() -
  // 2` from wrapping.
  if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return std::nullopt;
  const std::string_view body = literal.substr(1, literal.size() - 2);
  std::string out;
  out.reserve(body.size());
  std::size_t at = 0;
  while (at < body.size()) {
    const char c = body[at];
    // An escaped quote is consumed together with its backslash below, so one met here is
    // unescaped.
    if (c == '\n' || c == '"') return std::nullopt;
    if (static_cast<unsigned char>(c) >= 0x80) {
      text::AppendUtf8(out, text::DecodeUtf8(body, at));
      continue;
    }
    if (c != '\\') {
      out += c;
      ++at;
      continue;
    }
    // A backslash right before the closing quote has nothing left to escape.
    if (at + 1 >= body.size()) return std::nullopt;
    const char escape = body[at + 1];
    at += 2;
    switch (escape) {
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'v':
        out += '\v';
        break;
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'x': {
        auto value = readHex(body, at, 2);
        if (!value) return std::nullopt;
        out += static_cast<char>(*value);
        at += 2;
        break;
      }
      case 'u':
      case 'U': {
        const int digits = escape == 'u' ? 4 : 8;
        auto value = readHex(body, at, digits);
        if (!value || !isScalarValue(*value)) return std::nullopt;
        text::AppendUtf8(out, static_cast<char32_t>(*value));
        at += static_cast<std::size_t>(digits);
        break;
      }
      default: {
        // Octal takes exactly three digits; the first is already consumed, so two more must
        // remain. "\101" gives (1 * 8 + 0) * 8 + 1 = 65, "A".
        if (escape < '0' || escape > '7' || at + 2 > body.size()) return std::nullopt;
        std::uint32_t value = static_cast<std::uint32_t>(escape - '0');
        for (int i = 0; i < 2; ++i) {
          const char digit = body[at++];
          if (digit < '0' || digit > '7') return std::nullopt;
          value = value * 8 + static_cast<std::uint32_t>(digit - '0');
        }
        // Three digits can reach 511, more than a byte holds: "\377" is 255 and passes, "\400" is
        // 256 and fails.
        if (value > 255) return std::nullopt;
        out += static_cast<char>(value);
        break;
      }
    }
  }
  return out;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  std::size_t at = 0;
  while (at < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      ++at;
      switch (c) {
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '"':
          out += "\\\"";
          break;
        default:
          if (c < 0x20 || c == 0x7F) {
            appendHexEscape(out, 'x', c, 2);
          } else {
            out += static_cast<char>(c);
          }
      }
      continue;
    }
    const std::size_t start = at;
    const char32_t character = text::DecodeUtf8(text, at);
    // A genuine U+FFFD in the text takes three bytes, so the one-byte step tells a decoding
    // failure apart from it. `c` still holds the offending byte, which keeps its value visible.
    if (character == text::kReplacementCharacter && at - start == 1) {
      appendHexEscape(out, 'x', c, 2);  // not UTF-8
    } else if (printsAsIs(character)) {
      out.append(text.substr(start, at - start));
    } else if (character < 0x10000) {
      appendHexEscape(out, 'u', character, 4);
    } else {
      appendHexEscape(out, 'U', character, 8);
    }
  }
  return out + "\"";
}

}  // namespace zarn::commandline

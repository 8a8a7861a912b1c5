/*
 * Lexical steps for reading selector text: a cursor, pos_, moves over text_, and the consuming
 * methods advance it past what they return. The tests that take a position look ahead without
 * moving, so a caller can pick a branch before committing to it. Identifiers and strings share one
 * escape decoder, which appends UTF-8 to the caller's output. Failure is reported by an empty
 * optional or false, and only a failed string leaves the cursor moved.
 */
#include "libraries/markup/html/selector/scanner.h"

#include <algorithm>

#include "libraries/utilities/text/text.h"

namespace zarn::css {
namespace {

bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isNewline(char c) { return c == '\n' || c == '\r' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Bytes from 0x80 up count, so multi-byte UTF-8 passes through names byte by byte. NUL counts too,
// because consumeIdent turns it into U+FFFD.
bool isNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || u >= 0x80 || c == '\0';
}

constexpr char32_t kReplacement = 0xFFFD;

// Largest number consumeNumber gives; larger ones are clamped to it.
constexpr std::int64_t kMaxNumber = 2147483647;

}  // namespace

bool isNameChar(char c) { return isNameStart(c) || isDigit(c) || c == '-'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

bool Scanner::skipWhitespace() {
  const std::size_t start = pos_;
  while (!atEnd() && isWhitespace(text_[pos_])) ++pos_;
  return pos_ != start;
}

// A backslash as the last character is valid here; consumeEscape turns it into U+FFFD.
bool Scanner::validEscapeAt(std::size_t at) const {
  return at < text_.size() && text_[at] == '\\' && !(at + 1 < text_.size() && isNewline(text_[at + 1]));
}

// A leading hyphen needs a name start, a second hyphen or an escape after it: "-a" and "--" start
// an identifier, "-5" does not.
bool Scanner::identStartsAt(std::size_t at) const {
  if (at >= text_.size()) return false;
  const char c = text_[at];
  if (c == '-') {
    if (at + 1 >= text_.size()) return false;
    const char next = text_[at + 1];
    return isNameStart(next) || next == '-' || validEscapeAt(at + 1);
  }
  if (c == '\\') return validEscapeAt(at);
  return isNameStart(c);
}

// After a backslash that starts a valid escape.
void Scanner::consumeEscape(std::string& out) {
  // On entry pos_ is still on the backslash.
  ++pos_;
  if (atEnd()) {
    text::AppendUtf8(out, kReplacement);
    return;
  }
  if (!isHexDigit(peek())) {
    // The escaped byte itself; the rest of a multi-byte character follows
    // as ordinary name bytes.
    out += peek();
    ++pos_;
    return;
  }
  char32_t value = 0;
  // Six digits at most, so value cannot overflow: "\0000412" gives "A" and leaves the "2" as
  // ordinary text.
  for (int digits = 0; digits < 6 && !atEnd() && isHexDigit(peek()); ++digits) {
    const char c = lowerAscii(peek());
    value = value * 16 + static_cast<char32_t>(isDigit(c) ? c - '0' : c - 'a' + 10);
    ++pos_;
  }
  // One whitespace after the digits belongs to the escape, with CR LF counting as one: "\41 B"
  // reads as "AB".
  if (peek() == '\r' && peek(1) == '\n') {
    pos_ += 2;
  } else if (!atEnd() && isWhitespace(peek())) {
    ++pos_;
  }
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) value = kReplacement;
  text::AppendUtf8(out, value);
}

// An identifier with its escapes decoded; the caller checked identStartsAt.
std::string Scanner::consumeIdent() {
  std::string out;
  while (!atEnd()) {
    const char c = peek();
    // Tested before isNameChar, which accepts NUL as well and would copy it unchanged.
    if (c == '\0') {
      text::AppendUtf8(out, kReplacement);
      ++pos_;
    } else if (isNameChar(c)) {
      out += c;
      ++pos_;
    } else if (validEscapeAt(pos_)) {
      consumeEscape(out);
    } else {
      break;
    }
  }
  return out;
}

std::optional<std::string> Scanner::consumeString() {
  const char quote = peek();
  ++pos_;
  std::string out;
  while (true) {
    if (atEnd() || isNewline(peek())) return std::nullopt;
    const char c = peek();
    if (c == quote) {
      ++pos_;
      return out;
    }
    if (c != '\\') {
      out += c;
      ++pos_;
    } else if (!has(1)) {
      // The backslash is dropped and the next pass finds the end of the text, so the string fails
      // as unterminated.
      ++pos_;
    } else if (isNewline(peek(1))) {
      // An escaped line break continues the string.
      pos_ += peek(1) == '\r' && peek(2) == '\n' ? 3 : 2;
    } else {
      consumeEscape(out);
    }
  }
}

// The character at the current position, whole when it is UTF-8.
std::string_view Scanner::currentCharacter() const {
  std::size_t length = 1;
  const auto lead = static_cast<unsigned char>(peek());
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  return text_.substr(pos_, std::min(length, text_.size() - pos_));
}

// Digits at the position, clamped to kMaxNumber; nullopt when there are none.
std::optional<std::int64_t> Scanner::consumeNumber() {
  if (!isDigit(peek()) || atEnd()) return std::nullopt;
  std::int64_t value = 0;
  while (!atEnd() && isDigit(peek())) {
    // Clamping at every digit keeps the product within 64 bits however long the number is.
    value = std::min(kMaxNumber, value * 10 + (peek() - '0'));
    ++pos_;
  }
  return value;
}

// The word must be given in lower case, since only the text is folded. A longer name does not
// match, so "odd" is not found in "oddly", and pos_ stays put on failure.
bool Scanner::consumeKeyword(std::string_view word) {
  if (text_.size() - pos_ < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lowerAscii(text_[pos_ + i]) != word[i]) return false;
  }
  if (pos_ + word.size() < text_.size() && isNameChar(text_[pos_ + word.size()])) return false;
  pos_ += word.size();
  return true;
}

}  // namespace zarn::css

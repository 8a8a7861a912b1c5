// Character-level reading of selector text: white space, identifiers and
// strings with their escapes decoded, numbers and keywords. Not part of the
// unit's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarn::css {

bool isNameChar(char c);
char lowerAscii(char c);
std::string lowerAscii(std::string_view text);

// A cursor over the selector text; positions are byte offsets from 0.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ >= text_.size(); }
  // The byte `ahead` bytes on; NUL past the end (callers check atEnd()).
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  bool has(std::size_t ahead) const { return pos_ + ahead < text_.size(); }
  // The character at the position, all its bytes when it is UTF-8.
  std::string_view currentCharacter() const;

  // Skips white space; whether there was any.
  bool skipWhitespace();
  bool identStartsAt(std::size_t at) const;
  // An identifier with its escapes decoded; the caller checked identStartsAt.
  std::string consumeIdent();
  // A quoted string at the position, decoded; nullopt when it is not closed
  // before a line break or the end.
  std::optional<std::string> consumeString();
  // Decimal digits, clamped to 2^31 - 1; nullopt when there are none.
  std::optional<std::int64_t> consumeNumber();
  // The lower-case `word`, in any case, when no name character follows it.
  bool consumeKeyword(std::string_view word);

 protected:
  std::string_view text_;
  std::size_t pos_ = 0;

 private:
  bool validEscapeAt(std::size_t at) const;
  void consumeEscape(std::string& out);
};

}  // namespace zarn::css

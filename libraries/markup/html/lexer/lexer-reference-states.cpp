// Lexer states of character references in text and attribute values.
// What a reference consumed is always ASCII, so "the code points consumed"
// are the input bytes from the '&' (referenceStart_) on.
#include "libraries/markup/html/lexer/lexer-impl.h"

namespace zarn::html {
namespace {

// Value 0 to 15 of a hexadecimal digit, for example 'b' gives 1 + 10 = 11. Anything else,
// kEndOfInput included, gives -1, so callers need no separate check for the end.
int hexValue(char32_t c) {
  if (IsAsciiDigit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

}  // namespace

void Lexer::Impl::characterReferenceState() {
  const char32_t c = consume();
  if (IsAsciiAlphanumeric(c)) {
    reconsume();
    state_ = State::NamedCharacterReference;
    return;
  }
  if (c == '#') {
    state_ = State::NumericCharacterReference;
    return;
  }
  reconsume();
  // After reconsume() pos_ is just past the '&', so this slice is the '&' alone and the next
  // character is left to the return state.
  flushReference(input_.substr(referenceStart_, pos_ - referenceStart_));
  state_ = returnState_;
}

void Lexer::Impl::namedCharacterReferenceState() {
  const NamedReferenceMatch match = MatchNamedReference(rest());
  if (match.length == 0) {
    // Only the '&' is handed over here; the letters and digits after it are still unread and are
    // passed on by the ambiguous ampersand state.
    flushReference(input_.substr(referenceStart_, pos_ - referenceStart_));
    state_ = State::AmbiguousAmpersand;
    return;
  }
  // The match length counts from the character after '&'. For "&copy=2" at offset 0, pos_ is 1 and
  // the length 4, so end is 5: input_[4] is 'y', not ';', and input_[5] is '='. An attribute value
  // therefore keeps "&copy".
  const std::size_t end = pos_ + match.length;
  const bool endsWithSemicolon = input_[end - 1] == ';';
  // In attribute values a legacy name followed by '=' or an alphanumeric
  // stays text, so query strings such as "?a=1&copy=2" survive.
  if (inAttributeValue() && !endsWithSemicolon && end < input_.size() &&
      (input_[end] == '=' || IsAsciiAlphanumeric(static_cast<unsigned char>(input_[end])))) {
    pos_ = end;
    flushReference(input_.substr(referenceStart_, end - referenceStart_));
    state_ = returnState_;
    return;
  }
  pos_ = end;
  flushReference(match.value);
  state_ = returnState_;
}

// Passes letters and digits through one per step. The first other character, a ';' included, goes
// back to the return state as ordinary input.
void Lexer::Impl::ambiguousAmpersandState() {
  const char32_t c = consume();
  if (IsAsciiAlphanumeric(c)) {
    if (inAttributeValue()) {
      attributeValue().push_back(static_cast<char>(c));
    } else {
      emitCharacter(c);
    }
    return;
  }
  reconsume();
  state_ = returnState_;
}

void Lexer::Impl::numericCharacterReferenceState() {
  // Clears the value a previous numeric reference left behind.
  referenceCode_ = 0;
  const char32_t c = consume();
  if (c == 'x' || c == 'X') {
    state_ = State::HexadecimalCharacterReferenceStart;
    return;
  }
  reconsume();
  state_ = State::DecimalCharacterReferenceStart;
}

void Lexer::Impl::hexadecimalCharacterReferenceStartState() {
  const char32_t c = consume();
  // This state only peeks. Giving the character back first leaves pos_ after the 'x', so "&#xg"
  // flushes "&#x" and the 'g' is read by the return state.
  reconsume();
  if (hexValue(c) >= 0) {
    state_ = State::HexadecimalCharacterReference;
    return;
  }
  flushReference(input_.substr(referenceStart_, pos_ - referenceStart_));
  state_ = returnState_;
}

// Works as the hexadecimal start does: without a digit, "&#" becomes text.
void Lexer::Impl::decimalCharacterReferenceStartState() {
  const char32_t c = consume();
  reconsume();
  if (IsAsciiDigit(c)) {
    state_ = State::DecimalCharacterReference;
    return;
  }
  flushReference(input_.substr(referenceStart_, pos_ - referenceStart_));
  state_ = returnState_;
}

void Lexer::Impl::hexadecimalCharacterReferenceState() {
  const char32_t c = consume();
  const int digit = hexValue(c);
  if (digit >= 0) {
    referenceCode_ = AccumulateReference(referenceCode_, 16, static_cast<std::uint32_t>(digit));
    return;
  }
  // A closing ';' belongs to the reference and is swallowed; any other character ends it too but
  // must be read again.
  if (c != ';') reconsume();
  state_ = State::NumericCharacterReferenceEnd;
}

void Lexer::Impl::decimalCharacterReferenceState() {
  const char32_t c = consume();
  if (IsAsciiDigit(c)) {
    referenceCode_ = AccumulateReference(referenceCode_, 10, c - '0');
    return;
  }
  if (c != ';') reconsume();
  state_ = State::NumericCharacterReferenceEnd;
}

void Lexer::Impl::numericCharacterReferenceEndState() {
  // Four bytes hold the longest UTF-8 sequence. The view passed on points into this local buffer
  // and is valid only during the call.
  char buffer[4];
  const std::size_t length = EncodeUtf8(NumericReferenceCodePoint(referenceCode_), buffer);
  flushReference(std::string_view(buffer, length));
  state_ = returnState_;
}

}  // namespace zarn::html

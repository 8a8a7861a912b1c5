// Lexer states of start and end tags and their attributes.
#include "libraries/markup/html/lexer/lexer-impl.h"

namespace zarn::html {

// Runs after dataState() has consumed a '<' without emitting it, so each way out must account for
// that character. A letter, '!', '/' or '?' makes it markup; otherwise it is put back as text. For
// "a < b" the space fails the tests, '<' joins the pending "a " and the text stays one run.
void Lexer::Impl::tagOpenState() {
  const char32_t c = consume();
  if (c == '!') {
    state_ = State::MarkupDeclarationOpen;
    return;
  }
  if (c == '/') {
    state_ = State::EndTagOpen;
    return;
  }
  if (IsAsciiAlpha(c)) {
    // startTag() clears the shared tag_ before the letter is read again, so tagNameState()
    // collects the whole name, first letter included.
    startTag(TokenType::StartTag);
    reconsume();
    state_ = State::TagName;
    return;
  }
  if (c == '?') {
    startComment();
    reconsume();
    state_ = State::BogusComment;
    return;
  }
  // Not a tag: the '<' is text (at the end of input too).
  emitCharacter('<');
  reconsume();
  state_ = State::Data;
}

void Lexer::Impl::endTagOpenState() {
  const char32_t c = consume();
  if (IsAsciiAlpha(c)) {
    startTag(TokenType::EndTag);
    reconsume();
    state_ = State::TagName;
    return;
  }
  // "</>" disappears: neither a token nor text comes out of it.
  if (c == '>') {
    state_ = State::Data;
    return;
  }
  // The two held characters are text after all. Setting the end flag in the same step is fine,
  // because the pending run is handed out before the end token.
  if (c == kEndOfInput) {
    emitText("</");
    emitEndOfFile();
    return;
  }
  startComment();
  reconsume();
  state_ = State::BogusComment;
}

// Appends to tag_.name over one or more steps: copyPlain() takes the ordinary run in lower case,
// then one character is judged. After a U+0000 the state stays the same and the next step goes on
// appending, so the name must not be cleared here.
void Lexer::Impl::tagNameState() {
  copyPlain(tag_.name, kSpace | kSlash | kGreater, true);
  const char32_t c = consume();
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
      state_ = State::BeforeAttributeName;
      return;
    case '/':
      state_ = State::SelfClosingStartTag;
      return;
    case '>':
      // state_ is already Data when the caller receives the tag, so a SetState() call made then
      // decides how the following content is read.
      state_ = State::Data;
      emitTag();
      return;
    case 0:
      AppendUtf8(tag_.name, kReplacementCharacter);
      return;
    // The unfinished tag is dropped: the end flag is set, but tokenReady_ is not.
    case kEndOfInput:
      emitEndOfFile();
      return;
    default:
      AppendUtf8(tag_.name, c);
      return;
  }
}

void Lexer::Impl::beforeAttributeNameState() {
  const char32_t c = consume();
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
      return;
    // These are left to afterAttributeNameState(), so that leaving the tag is handled there, with
    // no attribute started.
    case '/':
    case '>':
    case kEndOfInput:
      reconsume();
      state_ = State::AfterAttributeName;
      return;
    // An '=' with no name before it becomes the first character of a name: `<a =b>` has an
    // attribute named "=b" with an empty value.
    case '=':
      startAttribute();
      tag_.attributes[tag_.attributeCount].name.push_back('=');
      state_ = State::AttributeName;
      return;
    default:
      startAttribute();
      reconsume();
      state_ = State::AttributeName;
      return;
  }
}

// Works on the slot at attributeCount, which startAttribute() must have prepared. The slot is not
// counted as an attribute until finishAttributeName() accepts it, so the reference is taken before
// that call raises the count.
void Lexer::Impl::attributeNameState() {
  std::string& name = tag_.attributes[tag_.attributeCount].name;
  copyPlain(name, kSpace | kSlash | kGreater | kEquals | kDoubleQuote | kApostrophe | kLess, true);
  const char32_t c = consume();
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
    case '/':
    case '>':
    case kEndOfInput:
      // The name is closed before the character is read again; a name without a value, as in
      // `<input disabled>`, thus counts as an attribute with an empty value.
      finishAttributeName();
      reconsume();
      state_ = State::AfterAttributeName;
      return;
    case '=':
      finishAttributeName();
      state_ = State::BeforeAttributeValue;
      return;
    case 0:
      AppendUtf8(name, kReplacementCharacter);
      return;
    default:
      // Quotes and '<' are errors but still part of the name.
      AppendUtf8(name, IsAsciiUpper(c) ? static_cast<char32_t>(ToLowerAscii(c)) : c);
      return;
  }
}

void Lexer::Impl::afterAttributeNameState() {
  const char32_t c = consume();
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
      return;
    case '/':
      state_ = State::SelfClosingStartTag;
      return;
    // Reached when whitespace stands between name and '=', as in `a = b`. The name was finished
    // earlier, so dropAttribute_ still tells whether the coming value belongs to a duplicate.
    case '=':
      state_ = State::BeforeAttributeValue;
      return;
    case '>':
      state_ = State::Data;
      emitTag();
      return;
    case kEndOfInput:
      emitEndOfFile();
      return;
    default:
      startAttribute();
      reconsume();
      state_ = State::AttributeName;
      return;
  }
}

void Lexer::Impl::beforeAttributeValueState() {
  const char32_t c = consume();
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
      return;
    case '"':
      state_ = State::AttributeValueDoubleQuoted;
      return;
    case '\'':
      state_ = State::AttributeValueSingleQuoted;
      return;
    // `<a b=>` ends the tag here and leaves the value of b empty.
    case '>':
      state_ = State::Data;
      emitTag();
      return;
    // The end of input and '&' come this way too; the unquoted state reads them again and has its
    // own cases for them.
    default:
      reconsume();
      state_ = State::AttributeValueUnquoted;
      return;
  }
}

// Serves both quote styles. Whitespace, '>' and the other kind of quote are plain value
// characters, and case is kept, unlike in names.
void Lexer::Impl::attributeValueQuotedState(char quote) {
  std::string& value = attributeValue();
  copyPlain(value, (quote == '"' ? kDoubleQuote : kApostrophe) | kAmpersand, false);
  const char32_t c = consume();
  if (c == static_cast<char32_t>(quote)) {
    state_ = State::AfterAttributeValueQuoted;
    return;
  }
  switch (c) {
    case '&':
      // state_ is the double or single quoted state that is running, so the reference returns to
      // the right one without a test of `quote`.
      beginCharacterReference(state_);
      return;
    case 0:
      AppendUtf8(value, kReplacementCharacter);
      return;
    case kEndOfInput:
      emitEndOfFile();
      return;
    default:
      AppendUtf8(value, c);
      return;
  }
}

// Whitespace or '>' ends the value. A '/' does not: `<a href=x/>` gives the value "x/" and a tag
// that is not self-closing.
void Lexer::Impl::attributeValueUnquotedState() {
  std::string& value = attributeValue();
  copyPlain(value, kSpace | kAmpersand | kGreater, false);
  const char32_t c = consume();
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
      state_ = State::BeforeAttributeName;
      return;
    case '&':
      beginCharacterReference(State::AttributeValueUnquoted);
      return;
    case '>':
      state_ = State::Data;
      emitTag();
      return;
    case 0:
      AppendUtf8(value, kReplacementCharacter);
      return;
    case kEndOfInput:
      emitEndOfFile();
      return;
    default:
      // Quotes, '<', '=' and '`' are errors but still part of the value.
      AppendUtf8(value, c);
      return;
  }
}

void Lexer::Impl::afterAttributeValueQuotedState() {
  const char32_t c = consume();
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
      state_ = State::BeforeAttributeName;
      return;
    case '/':
      state_ = State::SelfClosingStartTag;
      return;
    case '>':
      state_ = State::Data;
      emitTag();
      return;
    case kEndOfInput:
      emitEndOfFile();
      return;
    // Covers a missing space: in `a="1"b="2"` the 'b' is read again and starts a second attribute.
    default:
      reconsume();
      state_ = State::BeforeAttributeName;
      return;
  }
}

void Lexer::Impl::selfClosingStartTagState() {
  const char32_t c = consume();
  if (c == '>') {
    tag_.selfClosing = true;
    state_ = State::Data;
    emitTag();
    return;
  }
  if (c == kEndOfInput) {
    emitEndOfFile();
    return;
  }
  // A '/' not followed by '>' is ignored, so `<a/b>` reads like `<a b>`.
  reconsume();
  state_ = State::BeforeAttributeName;
}

}  // namespace zarn::html

// Lexer states that produce character data: data, RCDATA, RAWTEXT, script
// data with its escaped and double-escaped forms, PLAINTEXT and CDATA
// sections, with their "<", end tag and appropriate-end-tag handling.
#include "libraries/markup/html/lexer/lexer-impl.h"

namespace zarn::html {

// Copies the plain run in bulk, then handles the character that stopped it. A '<' emits nothing
// yet, since tagOpenState() decides whether it is markup; the run gathered so far stays pending in
// text_ meanwhile.
void Lexer::Impl::dataState() {
  copyText(kLess | kAmpersand);
  // copyText() has just handed out a pending run of U+0000 and consumed nothing. Going on could
  // end another run in the same step and trip the assertion in flushText().
  if (textReady_) return;
  const char32_t c = consume();
  switch (c) {
    case '&':
      beginCharacterReference(State::Data);
      return;
    case '<':
      state_ = State::TagOpen;
      return;
    case kEndOfInput:
      emitEndOfFile();
      return;
    default:
      // U+0000 is emitted as it is here; the tree builder decides.
      emitCharacter(c);
      return;
  }
}

// Like dataState(), but markup other than a matching end tag stays text, and U+0000 becomes
// U+FFFD. The replacement belongs to the text class, so it does not split the run.
void Lexer::Impl::rcDataState() {
  copyText(kLess | kAmpersand);
  if (textReady_) return;
  const char32_t c = consume();
  switch (c) {
    case '&':
      beginCharacterReference(State::RcData);
      return;
    case '<':
      state_ = State::RcDataLessThanSign;
      return;
    case 0:
      emitCharacter(kReplacementCharacter);
      return;
    case kEndOfInput:
      emitEndOfFile();
      return;
    default:
      emitCharacter(c);
      return;
  }
}

// '&' is not among the stop bytes, so character references stay as written.
void Lexer::Impl::rawTextState() {
  copyText(kLess);
  if (textReady_) return;
  const char32_t c = consume();
  switch (c) {
    case '<':
      state_ = State::RawTextLessThanSign;
      return;
    case 0:
      emitCharacter(kReplacementCharacter);
      return;
    case kEndOfInput:
      emitEndOfFile();
      return;
    default:
      emitCharacter(c);
      return;
  }
}

void Lexer::Impl::scriptDataState() {
  copyText(kLess);
  if (textReady_) return;
  const char32_t c = consume();
  switch (c) {
    case '<':
      state_ = State::ScriptDataLessThanSign;
      return;
    case 0:
      emitCharacter(kReplacementCharacter);
      return;
    case kEndOfInput:
      emitEndOfFile();
      return;
    default:
      emitCharacter(c);
      return;
  }
}

// With no stop flags of its own, copyText() halts just for carriage returns, U+0000 and malformed
// UTF-8. '<' is ordinary text and no case here changes state_, so the lexer stays in this state to
// the end of input unless SetState() is called.
void Lexer::Impl::plainTextState() {
  copyText(0);
  if (textReady_) return;
  const char32_t c = consume();
  switch (c) {
    case 0:
      emitCharacter(kReplacementCharacter);
      return;
    case kEndOfInput:
      emitEndOfFile();
      return;
    default:
      emitCharacter(c);
      return;
  }
}

// The "<" of RCDATA, RAWTEXT and script data (escaped or not) is text unless
// an appropriate end tag follows; `text` is the state to fall back to.
void Lexer::Impl::textLessThanSignState(State endTagOpen, State text) {
  const char32_t c = consume();
  if (c == '/') {
    // temp_ will hold the letters of the possible end tag as written, to give them back if it does
    // not match.
    temp_.clear();
    state_ = endTagOpen;
    return;
  }
  emitCharacter('<');
  reconsume();
  state_ = text;
}

void Lexer::Impl::textEndTagOpenState(State endTagName, State text) {
  const char32_t c = consume();
  // Needed on both paths: a letter must reach textEndTagNameState() to be collected, and another
  // character must be judged again by the text state.
  reconsume();
  if (IsAsciiAlpha(c)) {
    // This overwrites tag_, which is why emitTag() keeps the start tag's name separately in
    // lastStartTag_.
    startTag(TokenType::EndTag);
    state_ = endTagName;
    return;
  }
  emitText("</");
  state_ = text;
}

// Collects the name twice: in lower case in tag_.name, and as written in temp_. Nothing is emitted
// until the name ends. In a title, "</B>" does not match, so "</" and "B" come out as text with
// their case kept, and '>' is read again by the text state.
void Lexer::Impl::textEndTagNameState(State text) {
  const char32_t c = consume();
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
      if (isAppropriateEndTag()) {
        state_ = State::BeforeAttributeName;
        return;
      }
      // A name that does not match leaves the switch like a digit or the end of input would, and
      // is given back as text below.
      break;
    case '/':
      if (isAppropriateEndTag()) {
        state_ = State::SelfClosingStartTag;
        return;
      }
      break;
    case '>':
      if (isAppropriateEndTag()) {
        state_ = State::Data;
        emitTag();
        return;
      }
      break;
    default:
      if (IsAsciiAlpha(c)) {
        tag_.name.push_back(ToLowerAscii(c));
        temp_.push_back(static_cast<char>(c));
        return;
      }
      break;
  }
  emitText("</");
  emitText(temp_);
  reconsume();
  state_ = text;
}

// Differs from textLessThanSignState() in that "<!" may open an escaped section. It is emitted at
// once, because it is script text whether or not the two dashes follow.
void Lexer::Impl::scriptDataLessThanSignState() {
  const char32_t c = consume();
  switch (c) {
    case '/':
      temp_.clear();
      state_ = State::ScriptDataEndTagOpen;
      return;
    case '!':
      state_ = State::ScriptDataEscapeStart;
      emitText("<!");
      return;
    default:
      emitCharacter('<');
      reconsume();
      state_ = State::ScriptData;
      return;
  }
}

// The two escape start states look for the "--" of "<!--". On failure there is nothing to give
// back, as what was read is already emitted.
void Lexer::Impl::scriptDataEscapeStartState() {
  if (consume() == '-') {
    state_ = State::ScriptDataEscapeStartDash;
    emitCharacter('-');
    return;
  }
  reconsume();
  state_ = State::ScriptData;
}

void Lexer::Impl::scriptDataEscapeStartDashState() {
  if (consume() == '-') {
    // Goes to the state after two dashes, not to the plain escaped state, so the opening dashes
    // also count for the close: "<!-->" is back in script data straight away.
    state_ = State::ScriptDataEscapedDashDash;
    emitCharacter('-');
    return;
  }
  reconsume();
  state_ = State::ScriptData;
}

// Script text after "<!--". A dash is a stop byte because "-->" ends the section, and '<' because
// it may begin the script's end tag or a nested "<script".
void Lexer::Impl::scriptDataEscapedState() {
  copyText(kLess | kDash);
  if (textReady_) return;
  const char32_t c = consume();
  switch (c) {
    case '-':
      state_ = State::ScriptDataEscapedDash;
      emitCharacter('-');
      return;
    case '<':
      state_ = State::ScriptDataEscapedLessThanSign;
      return;
    case 0:
      emitCharacter(kReplacementCharacter);
      return;
    case kEndOfInput:
      emitEndOfFile();
      return;
    default:
      emitCharacter(c);
      return;
  }
}

// One dash has been seen. Anything but a second dash, a '<' or the end of input returns to the
// escaped state, so "- ->" does not close the section.
void Lexer::Impl::scriptDataEscapedDashState() {
  const char32_t c = consume();
  switch (c) {
    case '-':
      state_ = State::ScriptDataEscapedDashDash;
      emitCharacter('-');
      return;
    case '<':
      state_ = State::ScriptDataEscapedLessThanSign;
      return;
    case 0:
      state_ = State::ScriptDataEscaped;
      emitCharacter(kReplacementCharacter);
      return;
    case kEndOfInput:
      emitEndOfFile();
      return;
    default:
      state_ = State::ScriptDataEscaped;
      emitCharacter(c);
      return;
  }
}

void Lexer::Impl::scriptDataEscapedDashDashState() {
  const char32_t c = consume();
  switch (c) {
    // Further dashes keep the state, so "--->" closes as "-->" does.
    case '-':
      emitCharacter('-');
      return;
    case '<':
      state_ = State::ScriptDataEscapedLessThanSign;
      return;
    case '>':
      state_ = State::ScriptData;
      emitCharacter('>');
      return;
    case 0:
      state_ = State::ScriptDataEscaped;
      emitCharacter(kReplacementCharacter);
      return;
    case kEndOfInput:
      emitEndOfFile();
      return;
    default:
      state_ = State::ScriptDataEscaped;
      emitCharacter(c);
      return;
  }
}

// "</" may still end the script inside an escaped section. A letter may begin "<script", whose '<'
// is emitted now, since either outcome keeps it as text.
void Lexer::Impl::scriptDataEscapedLessThanSignState() {
  const char32_t c = consume();
  if (c == '/') {
    temp_.clear();
    state_ = State::ScriptDataEscapedEndTagOpen;
    return;
  }
  reconsume();
  if (IsAsciiAlpha(c)) {
    temp_.clear();
    emitCharacter('<');
    state_ = State::ScriptDataDoubleEscapeStart;
    return;
  }
  emitCharacter('<');
  state_ = State::ScriptDataEscaped;
}

// Here temp_ holds the lower-case name for the comparison alone; unlike in textEndTagNameState(),
// the letters are emitted as they come and need no giving back.
void Lexer::Impl::scriptDataDoubleEscapeStartState() {
  const char32_t c = consume();
  if (IsTokenSpace(c) || c == '/' || c == '>') {
    // The whole word must match: "<script>" enters the double-escaped form, while "<scripts>"
    // leaves "scripts" in temp_ and stays escaped.
    state_ = temp_ == "script" ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
    emitCharacter(c);
    return;
  }
  if (IsAsciiAlpha(c)) {
    temp_.push_back(ToLowerAscii(c));
    emitCharacter(c);
    return;
  }
  // For "<script2" the digit ends the attempt; it was not emitted, so the escaped state has to
  // read it again.
  reconsume();
  state_ = State::ScriptDataEscaped;
}

// No end tag is recognised here: "</script>" leads back to the escaped state instead of ending the
// script. A '<' is therefore text in each case and is emitted immediately.
void Lexer::Impl::scriptDataDoubleEscapedState() {
  copyText(kLess | kDash);
  if (textReady_) return;
  const char32_t c = consume();
  switch (c) {
    case '-':
      state_ = State::ScriptDataDoubleEscapedDash;
      emitCharacter('-');
      return;
    case '<':
      state_ = State::ScriptDataDoubleEscapedLessThanSign;
      emitCharacter('<');
      return;
    case 0:
      emitCharacter(kReplacementCharacter);
      return;
    case kEndOfInput:
      emitEndOfFile();
      return;
    default:
      emitCharacter(c);
      return;
  }
}

void Lexer::Impl::scriptDataDoubleEscapedDashState() {
  const char32_t c = consume();
  switch (c) {
    case '-':
      state_ = State::ScriptDataDoubleEscapedDashDash;
      emitCharacter('-');
      return;
    case '<':
      state_ = State::ScriptDataDoubleEscapedLessThanSign;
      emitCharacter('<');
      return;
    case 0:
      state_ = State::ScriptDataDoubleEscaped;
      emitCharacter(kReplacementCharacter);
      return;
    case kEndOfInput:
      emitEndOfFile();
      return;
    default:
      state_ = State::ScriptDataDoubleEscaped;
      emitCharacter(c);
      return;
  }
}

void Lexer::Impl::scriptDataDoubleEscapedDashDashState() {
  const char32_t c = consume();
  switch (c) {
    case '-':
      emitCharacter('-');
      return;
    case '<':
      state_ = State::ScriptDataDoubleEscapedLessThanSign;
      emitCharacter('<');
      return;
    // "-->" leaves both levels at once, straight to script data.
    case '>':
      state_ = State::ScriptData;
      emitCharacter('>');
      return;
    case 0:
      state_ = State::ScriptDataDoubleEscaped;
      emitCharacter(kReplacementCharacter);
      return;
    case kEndOfInput:
      emitEndOfFile();
      return;
    default:
      state_ = State::ScriptDataDoubleEscaped;
      emitCharacter(c);
      return;
  }
}

// The '<' is already emitted, so this adds the '/' or nothing, and clears temp_ for the name that
// follows.
void Lexer::Impl::scriptDataDoubleEscapedLessThanSignState() {
  if (consume() == '/') {
    temp_.clear();
    state_ = State::ScriptDataDoubleEscapeEnd;
    emitCharacter('/');
    return;
  }
  reconsume();
  state_ = State::ScriptDataDoubleEscaped;
}

// Mirror of scriptDataDoubleEscapeStartState(), with the two target states exchanged. In
// `<!--<script></script>--></script>` the first end tag returns to the escaped form, "-->" to
// script data, and the second end tag closes the element.
void Lexer::Impl::scriptDataDoubleEscapeEndState() {
  const char32_t c = consume();
  if (IsTokenSpace(c) || c == '/' || c == '>') {
    state_ = temp_ == "script" ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped;
    emitCharacter(c);
    return;
  }
  if (IsAsciiAlpha(c)) {
    temp_.push_back(ToLowerAscii(c));
    emitCharacter(c);
    return;
  }
  reconsume();
  state_ = State::ScriptDataDoubleEscaped;
}

// Both '<' and '&' are plain text here. Brackets are held back, unemitted, by the next two states
// until it is clear whether "]]>" follows.
void Lexer::Impl::cdataSectionState() {
  copyText(kBracket);
  if (textReady_) return;
  const char32_t c = consume();
  switch (c) {
    case ']':
      state_ = State::CdataSectionBracket;
      return;
    case kEndOfInput:
      emitEndOfFile();
      return;
    default:
      // U+0000 stays; the tree builder handles it in foreign content.
      emitCharacter(c);
      return;
  }
}

void Lexer::Impl::cdataSectionBracketState() {
  if (consume() == ']') {
    state_ = State::CdataSectionEnd;
    return;
  }
  // The held bracket was text. At the end of input this also works: the bracket is emitted and
  // cdataSectionState() then meets the end.
  emitCharacter(']');
  reconsume();
  state_ = State::CdataSection;
}

void Lexer::Impl::cdataSectionEndState() {
  const char32_t c = consume();
  // With three brackets the first is text and the last two stay held, so "]]]>" yields "]" and
  // closes the section.
  if (c == ']') {
    emitCharacter(']');
    return;
  }
  if (c == '>') {
    state_ = State::Data;
    return;
  }
  emitText("]]");
  reconsume();
  state_ = State::CdataSection;
}

}  // namespace zarn::html

// Lexer states of markup declarations: comments, bogus comments, DOCTYPEs
// and the opening of CDATA sections.
#include "libraries/markup/html/lexer/lexer-impl.h"

namespace zarn::html {

// Tells apart what may follow "<!" by looking ahead with startsWith(), which moves nothing, so
// each match has to skip its own word: 2 bytes for "--", 7 for "doctype" or "[CDATA[". The comment
// branches call startComment() before a state appends to tag_.data, while a doctype token is
// started only once its name or an early end is seen. When nothing matches, pos_ stays put and the
// bogus comment begins with the very next character.
void Lexer::Impl::markupDeclarationOpenState() {
  if (startsWith("--", false)) {
    pos_ += 2;
    startComment();
    state_ = State::CommentStart;
    return;
  }
  if (startsWith("doctype", true)) {
    pos_ += 7;
    state_ = State::Doctype;
    return;
  }
  if (startsWith("[CDATA[", false)) {
    pos_ += 7;
    if (allowCdata_) {
      state_ = State::CdataSection;
      return;
    }
    startComment();
    // The seven characters were skipped above, so they are put back as text: "<![CDATA[x]]>"
    // becomes a comment with the data "[CDATA[x]]".
    tag_.data.assign("[CDATA[");
    state_ = State::BogusComment;
    return;
  }
  startComment();
  state_ = State::BogusComment;
}

void Lexer::Impl::bogusCommentState() {
  // Only '>' ends a bogus comment; dashes are plain text here. A character the bulk copy leaves,
  // such as the U+FFFD for invalid UTF-8, goes through the switch, and the unchanged state resumes
  // copying on the next step.
  copyPlain(tag_.data, kGreater, false);
  const char32_t c = consume();
  switch (c) {
    case '>':
      state_ = State::Data;
      emitCurrent();
      return;
    case kEndOfInput:
      emitCurrent();
      emitEndOfFile();
      return;
    case 0:
      AppendUtf8(tag_.data, kReplacementCharacter);
      return;
    default:
      AppendUtf8(tag_.data, c);
      return;
  }
}

// Handles the abrupt ending "<!-->", which gives an empty comment. A first '-' is held back rather
// than stored, since it may belong to the closing "-->". End of input is left to the comment
// state.
void Lexer::Impl::commentStartState() {
  const char32_t c = consume();
  if (c == '-') {
    state_ = State::CommentStartDash;
    return;
  }
  if (c == '>') {
    state_ = State::Data;
    emitCurrent();
    return;
  }
  reconsume();
  state_ = State::Comment;
}

// One dash is pending here. "<!--->" drops it and gives an empty comment, while "<!---a-->" stores
// it, so the data is "-a".
void Lexer::Impl::commentStartDashState() {
  const char32_t c = consume();
  switch (c) {
    case '-':
      state_ = State::CommentEnd;
      return;
    case '>':
      state_ = State::Data;
      emitCurrent();
      return;
    case kEndOfInput:
      emitCurrent();
      emitEndOfFile();
      return;
    default:
      tag_.data.push_back('-');
      reconsume();
      state_ = State::Comment;
      return;
  }
}

void Lexer::Impl::commentState() {
  // '<' and '-' stop the copy because either may begin a sequence that matters. The '<' is stored
  // at once, being text in any case, but a '-' stays out of the data until the following
  // characters show that it does not close the comment.
  copyPlain(tag_.data, kLess | kDash, false);
  const char32_t c = consume();
  switch (c) {
    case '<':
      tag_.data.push_back('<');
      state_ = State::CommentLessThanSign;
      return;
    case '-':
      state_ = State::CommentEndDash;
      return;
    case 0:
      AppendUtf8(tag_.data, kReplacementCharacter);
      return;
    case kEndOfInput:
      emitCurrent();
      emitEndOfFile();
      return;
    default:
      AppendUtf8(tag_.data, c);
      return;
  }
}

void Lexer::Impl::commentLessThanSignState() {
  const char32_t c = consume();
  if (c == '!') {
    tag_.data.push_back('!');
    state_ = State::CommentLessThanSignBang;
    return;
  }
  if (c == '<') {
    // Stays in this state, so that in "<<!--" the last '<' still counts as the start of "<!--".
    tag_.data.push_back('<');
    return;
  }
  reconsume();
  state_ = State::Comment;
}

// The '!' is already stored, but a '-' read here is only remembered through the state, as in the
// comment state.
void Lexer::Impl::commentLessThanSignBangState() {
  if (consume() == '-') {
    state_ = State::CommentLessThanSignBangDash;
    return;
  }
  reconsume();
  state_ = State::Comment;
}

void Lexer::Impl::commentLessThanSignBangDashState() {
  const char32_t c = consume();
  if (c == '-') {
    state_ = State::CommentLessThanSignBangDashDash;
    return;
  }
  reconsume();
  // The pending dash has not been stored, so control must pass through CommentEndDash, which
  // appends it. For "<!-x" that state reads 'x' again, adds '-' and returns to the comment state;
  // going there directly would lose the dash.
  state_ = State::CommentEndDash;
}

// Consumes nothing. Both dashes are still pending, which is what CommentEnd expects on entry, so
// "<!--a<!-->" ends at its '>' with the data "a<!".
void Lexer::Impl::commentLessThanSignBangDashDashState() {
  // Whatever follows "<!--" inside a comment (a nested-comment error unless
  // it is '>' or the end) is looked at again by the comment end state.
  state_ = State::CommentEnd;
}

// Entered with exactly one pending dash. End of input drops it; any character but a second '-'
// turns it into text.
void Lexer::Impl::commentEndDashState() {
  const char32_t c = consume();
  if (c == '-') {
    state_ = State::CommentEnd;
    return;
  }
  if (c == kEndOfInput) {
    emitCurrent();
    emitEndOfFile();
    return;
  }
  tag_.data.push_back('-');
  reconsume();
  state_ = State::Comment;
}

// Entered with two pending dashes, which are dropped when '>' or the end of input follows.
void Lexer::Impl::commentEndState() {
  const char32_t c = consume();
  switch (c) {
    case '>':
      state_ = State::Data;
      emitCurrent();
      return;
    case '!':
      state_ = State::CommentEndBang;
      return;
    case '-':
      // With three dashes in a row the oldest becomes text and the last two stay pending, so
      // "<!--a--->" yields "a-".
      tag_.data.push_back('-');
      return;
    case kEndOfInput:
      emitCurrent();
      emitEndOfFile();
      return;
    default:
      tag_.data.append("--");
      reconsume();
      state_ = State::Comment;
      return;
  }
}

// Three characters, "--!", are pending here. "<!--a--!>" closes with the data "a", whereas
// "<!--a--!b-->" gets all three back and yields "a--!b".
void Lexer::Impl::commentEndBangState() {
  const char32_t c = consume();
  switch (c) {
    case '-':
      tag_.data.append("--!");
      // This '-' may open a new "-->", so it becomes the one pending dash and is not stored with
      // the "--!".
      state_ = State::CommentEndDash;
      return;
    case '>':
      state_ = State::Data;
      emitCurrent();
      return;
    case kEndOfInput:
      emitCurrent();
      emitEndOfFile();
      return;
    default:
      tag_.data.append("--!");
      reconsume();
      state_ = State::Comment;
      return;
  }
}

// DOCTYPE ------------------------------------------------------------------

void Lexer::Impl::doctypeState() {
  const char32_t c = consume();
  if (c == kEndOfInput) {
    // No token exists yet at this point, so one has to be started before it can be emitted.
    startDoctype();
    emitDoctypeForceQuirks();
    emitEndOfFile();
    return;
  }
  // A missing space is tolerated: in "<!DOCTYPEhtml>" the 'h' is given back and becomes the first
  // letter of the name.
  if (!IsTokenSpace(c)) reconsume();
  state_ = State::BeforeDoctypeName;
}

void Lexer::Impl::beforeDoctypeNameState() {
  const char32_t c = consume();
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
      return;
    case '>':
      startDoctype();
      state_ = State::Data;
      emitDoctypeForceQuirks();
      return;
    case kEndOfInput:
      startDoctype();
      emitDoctypeForceQuirks();
      emitEndOfFile();
      return;
    default:
      startDoctype();
      // Set only when a name character arrives, so "<!DOCTYPE>" does not get it here. The
      // character is stored by this state, which is why it needs its own lower-casing and U+0000
      // replacement.
      tag_.hasName = true;
      AppendUtf8(tag_.name, c == 0 ? kReplacementCharacter : IsAsciiUpper(c) ? ToLowerAscii(c) : c);
      state_ = State::DoctypeName;
      return;
  }
}

void Lexer::Impl::doctypeNameState() {
  // Lower-cases A-Z while copying. The default branch below need not do so, since letters carry
  // none of the stop flags and are taken by this copy.
  copyPlain(tag_.name, kSpace | kGreater, true);
  const char32_t c = consume();
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
      state_ = State::AfterDoctypeName;
      return;
    case '>':
      state_ = State::Data;
      emitCurrent();
      return;
    case 0:
      AppendUtf8(tag_.name, kReplacementCharacter);
      return;
    case kEndOfInput:
      emitDoctypeForceQuirks();
      emitEndOfFile();
      return;
    default:
      AppendUtf8(tag_.name, c);
      return;
  }
}

void Lexer::Impl::afterDoctypeNameState() {
  const char32_t c = consume();
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
      return;
    case '>':
      state_ = State::Data;
      emitCurrent();
      return;
    case kEndOfInput:
      emitDoctypeForceQuirks();
      emitEndOfFile();
      return;
    default:
      break;
  }
  // startsWith() compares from pos_, so the character just examined must be given back or the
  // keyword would be missing its first letter.
  reconsume();
  if (startsWith("public", true)) {
    pos_ += 6;
    state_ = State::AfterDoctypePublicKeyword;
    return;
  }
  if (startsWith("system", true)) {
    pos_ += 6;
    state_ = State::AfterDoctypeSystemKeyword;
    return;
  }
  // The token is emitted later by the bogus state, which leaves this flag alone, so it has to be
  // set now.
  tag_.forceQuirks = true;
  state_ = State::BogusDoctype;
}

// After "PUBLIC" or "SYSTEM"; `before` is the matching before-identifier
// state.
void Lexer::Impl::afterDoctypeKeywordState(State before, bool isPublic) {
  const char32_t c = consume();
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
      state_ = before;
      return;
    default:
      // A quote right after the keyword is an error but starts the
      // identifier all the same.
      reconsume();
      // Called directly, without setting state_. That works because white space, the one input on
      // which the callee returns expecting to be called again, was handled above; its other
      // branches set state_ or end the input.
      beforeDoctypeIdentifierState(isPublic);
      return;
  }
}

void Lexer::Impl::beforeDoctypeIdentifierState(bool isPublic) {
  const char32_t c = consume();
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
      return;
    case '"':
    case '\'':
      if (isPublic) {
        // The flag keeps an empty identifier, as in PUBLIC "", distinct from one that was never
        // given.
        tag_.hasPublicId = true;
        tag_.publicId.clear();
        state_ = c == '"' ? State::DoctypePublicIdentifierDoubleQuoted
                          : State::DoctypePublicIdentifierSingleQuoted;
      } else {
        tag_.hasSystemId = true;
        tag_.systemId.clear();
        state_ = c == '"' ? State::DoctypeSystemIdentifierDoubleQuoted
                          : State::DoctypeSystemIdentifierSingleQuoted;
      }
      return;
    case '>':
      state_ = State::Data;
      emitDoctypeForceQuirks();
      return;
    case kEndOfInput:
      emitDoctypeForceQuirks();
      emitEndOfFile();
      return;
    default:
      tag_.forceQuirks = true;
      reconsume();
      state_ = State::BogusDoctype;
      return;
  }
}

void Lexer::Impl::doctypeIdentifierQuotedState(char quote, bool isPublic) {
  std::string& identifier = isPublic ? tag_.publicId : tag_.systemId;
  // '>' stops the copy too, because it ends the doctype even inside the quotes: PUBLIC "abc>
  // leaves the identifier "abc" and takes the force-quirks ending. The other kind of quote is
  // ordinary text.
  copyPlain(identifier, (quote == '"' ? kDoubleQuote : kApostrophe) | kGreater, false);
  const char32_t c = consume();
  if (c == static_cast<char32_t>(quote)) {
    state_ = isPublic ? State::AfterDoctypePublicIdentifier : State::AfterDoctypeSystemIdentifier;
    return;
  }
  switch (c) {
    case 0:
      AppendUtf8(identifier, kReplacementCharacter);
      return;
    case '>':
      state_ = State::Data;
      emitDoctypeForceQuirks();
      return;
    case kEndOfInput:
      emitDoctypeForceQuirks();
      emitEndOfFile();
      return;
    default:
      AppendUtf8(identifier, c);
      return;
  }
}

void Lexer::Impl::afterDoctypePublicIdentifierState() {
  const char32_t c = consume();
  if (IsTokenSpace(c)) {
    state_ = State::BetweenDoctypePublicAndSystemIdentifiers;
    return;
  }
  reconsume();
  // Lets a system identifier follow without a space, as in "a""b". White space cannot reach the
  // callee from here, so state_ is not left behind.
  betweenDoctypeIdentifiersState();
}

void Lexer::Impl::betweenDoctypeIdentifiersState() {
  const char32_t c = consume();
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
      return;
    case '>':
      // A public identifier alone is complete, so this ending does not force quirks.
      state_ = State::Data;
      emitCurrent();
      return;
    case '"':
    case '\'':
      tag_.hasSystemId = true;
      tag_.systemId.clear();
      state_ =
          c == '"' ? State::DoctypeSystemIdentifierDoubleQuoted : State::DoctypeSystemIdentifierSingleQuoted;
      return;
    case kEndOfInput:
      emitDoctypeForceQuirks();
      emitEndOfFile();
      return;
    default:
      tag_.forceQuirks = true;
      reconsume();
      state_ = State::BogusDoctype;
      return;
  }
}

// Nothing more is expected after the system identifier, but end of input before '>' still takes
// the force-quirks ending.
void Lexer::Impl::afterDoctypeSystemIdentifierState() {
  const char32_t c = consume();
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
      return;
    case '>':
      state_ = State::Data;
      emitCurrent();
      return;
    case kEndOfInput:
      emitDoctypeForceQuirks();
      emitEndOfFile();
      return;
    default:
      // Trailing junk does not make the document quirky.
      reconsume();
      state_ = State::BogusDoctype;
      return;
  }
}

// Discards everything up to '>', one character per step. Both endings use the plain emitCurrent(),
// so the token keeps the forceQuirks value it arrived with.
void Lexer::Impl::bogusDoctypeState() {
  const char32_t c = consume();
  if (c == '>') {
    state_ = State::Data;
    emitCurrent();
    return;
  }
  if (c == kEndOfInput) {
    emitCurrent();
    emitEndOfFile();
  }
}

}  // namespace zarn::html

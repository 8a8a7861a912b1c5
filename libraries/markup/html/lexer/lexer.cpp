// The lexer's driver: the input stream, token output and the public
// interface. The states themselves live in lexer-*-states.cpp.
#include "libraries/markup/html/lexer/lexer.h"

#include <cassert>
#include <utility>

#include "libraries/markup/html/lexer/character-references.h"
#include "libraries/markup/html/lexer/lexer-impl.h"
#include "libraries/utilities/text/hash.h"

namespace zarn::html {
namespace {

// Duplicate checks scan the attributes up to this count and use the hash
// index beyond it.
constexpr std::size_t kLinearAttributeLimit = 12;

// Seeded, so that no page can pick names that share one run of slots
// (each attribute of such a tag would then walk all the others).
std::size_t hashName(std::string_view name) { return text::SeededHashOf(name); }

// Translates the states a caller may choose. The lexer's intermediate states have no counterpart
// in LexerState, so it cannot be put in the middle of a tag or comment from outside.
State internalState(LexerState state) {
  switch (state) {
    case LexerState::Data:
      return State::Data;
    case LexerState::RcData:
      return State::RcData;
    case LexerState::RawText:
      return State::RawText;
    case LexerState::ScriptData:
      return State::ScriptData;
    case LexerState::PlainText:
      return State::PlainText;
    case LexerState::CdataSection:
      return State::CdataSection;
  }
  // Reached just for a value that is none of the enumerators above.
  return State::Data;
}

}  // namespace

// These two tokens keep their type for the lexer's lifetime, so it is set once. tag_ is shared by
// tags, comments and doctypes and gets its type from the start functions.
Lexer::Impl::Impl(std::string_view input) : input_(input) {
  textToken_.type = TokenType::Character;
  endToken_.type = TokenType::EndOfFile;
}

// Runs one state function, which may consume input without completing a token. A new State value
// needs a case here, or the step would do nothing and the input would not advance.
void Lexer::Impl::step() {
  switch (state_) {
    case State::Data:
      return dataState();
    case State::RcData:
      return rcDataState();
    case State::RawText:
      return rawTextState();
    case State::ScriptData:
      return scriptDataState();
    case State::PlainText:
      return plainTextState();
    case State::TagOpen:
      return tagOpenState();
    case State::EndTagOpen:
      return endTagOpenState();
    case State::TagName:
      return tagNameState();
    case State::RcDataLessThanSign:
      // RCDATA, RAWTEXT and script data share these functions; the arguments name the next state
      // and the text state to return to on a mismatch.
      return textLessThanSignState(State::RcDataEndTagOpen, State::RcData);
    case State::RcDataEndTagOpen:
      return textEndTagOpenState(State::RcDataEndTagName, State::RcData);
    case State::RcDataEndTagName:
      return textEndTagNameState(State::RcData);
    case State::RawTextLessThanSign:
      return textLessThanSignState(State::RawTextEndTagOpen, State::RawText);
    case State::RawTextEndTagOpen:
      return textEndTagOpenState(State::RawTextEndTagName, State::RawText);
    case State::RawTextEndTagName:
      return textEndTagNameState(State::RawText);
    case State::ScriptDataLessThanSign:
      return scriptDataLessThanSignState();
    case State::ScriptDataEndTagOpen:
      return textEndTagOpenState(State::ScriptDataEndTagName, State::ScriptData);
    case State::ScriptDataEndTagName:
      return textEndTagNameState(State::ScriptData);
    case State::ScriptDataEscapeStart:
      return scriptDataEscapeStartState();
    case State::ScriptDataEscapeStartDash:
      return scriptDataEscapeStartDashState();
    case State::ScriptDataEscaped:
      return scriptDataEscapedState();
    case State::ScriptDataEscapedDash:
      return scriptDataEscapedDashState();
    case State::ScriptDataEscapedDashDash:
      return scriptDataEscapedDashDashState();
    case State::ScriptDataEscapedLessThanSign:
      return scriptDataEscapedLessThanSignState();
    case State::ScriptDataEscapedEndTagOpen:
      // The fallback is the escaped state, so a mismatched end tag does not leave the escaped
      // section.
      return textEndTagOpenState(State::ScriptDataEscapedEndTagName, State::ScriptDataEscaped);
    case State::ScriptDataEscapedEndTagName:
      return textEndTagNameState(State::ScriptDataEscaped);
    case State::ScriptDataDoubleEscapeStart:
      return scriptDataDoubleEscapeStartState();
    case State::ScriptDataDoubleEscaped:
      return scriptDataDoubleEscapedState();
    case State::ScriptDataDoubleEscapedDash:
      return scriptDataDoubleEscapedDashState();
    case State::ScriptDataDoubleEscapedDashDash:
      return scriptDataDoubleEscapedDashDashState();
    case State::ScriptDataDoubleEscapedLessThanSign:
      return scriptDataDoubleEscapedLessThanSignState();
    case State::ScriptDataDoubleEscapeEnd:
      return scriptDataDoubleEscapeEndState();
    case State::BeforeAttributeName:
      return beforeAttributeNameState();
    case State::AttributeName:
      return attributeNameState();
    case State::AfterAttributeName:
      return afterAttributeNameState();
    case State::BeforeAttributeValue:
      return beforeAttributeValueState();
    case State::AttributeValueDoubleQuoted:
      return attributeValueQuotedState('"');
    case State::AttributeValueSingleQuoted:
      return attributeValueQuotedState('\'');
    case State::AttributeValueUnquoted:
      return attributeValueUnquotedState();
    case State::AfterAttributeValueQuoted:
      return afterAttributeValueQuotedState();
    case State::SelfClosingStartTag:
      return selfClosingStartTagState();
    case State::BogusComment:
      return bogusCommentState();
    case State::MarkupDeclarationOpen:
      return markupDeclarationOpenState();
    case State::CommentStart:
      return commentStartState();
    case State::CommentStartDash:
      return commentStartDashState();
    case State::Comment:
      return commentState();
    case State::CommentLessThanSign:
      return commentLessThanSignState();
    case State::CommentLessThanSignBang:
      return commentLessThanSignBangState();
    case State::CommentLessThanSignBangDash:
      return commentLessThanSignBangDashState();
    case State::CommentLessThanSignBangDashDash:
      return commentLessThanSignBangDashDashState();
    case State::CommentEndDash:
      return commentEndDashState();
    case State::CommentEnd:
      return commentEndState();
    case State::CommentEndBang:
      return commentEndBangState();
    case State::Doctype:
      return doctypeState();
    case State::BeforeDoctypeName:
      return beforeDoctypeNameState();
    case State::DoctypeName:
      return doctypeNameState();
    case State::AfterDoctypeName:
      return afterDoctypeNameState();
    case State::AfterDoctypePublicKeyword:
      // In the shared doctype functions the flag is true for the public identifier and false for
      // the system one.
      return afterDoctypeKeywordState(State::BeforeDoctypePublicIdentifier, true);
    case State::BeforeDoctypePublicIdentifier:
      return beforeDoctypeIdentifierState(true);
    case State::DoctypePublicIdentifierDoubleQuoted:
      return doctypeIdentifierQuotedState('"', true);
    case State::DoctypePublicIdentifierSingleQuoted:
      return doctypeIdentifierQuotedState('\'', true);
    case State::AfterDoctypePublicIdentifier:
      return afterDoctypePublicIdentifierState();
    case State::BetweenDoctypePublicAndSystemIdentifiers:
      return betweenDoctypeIdentifiersState();
    case State::AfterDoctypeSystemKeyword:
      return afterDoctypeKeywordState(State::BeforeDoctypeSystemIdentifier, false);
    case State::BeforeDoctypeSystemIdentifier:
      return beforeDoctypeIdentifierState(false);
    case State::DoctypeSystemIdentifierDoubleQuoted:
      return doctypeIdentifierQuotedState('"', false);
    case State::DoctypeSystemIdentifierSingleQuoted:
      return doctypeIdentifierQuotedState('\'', false);
    case State::AfterDoctypeSystemIdentifier:
      return afterDoctypeSystemIdentifierState();
    case State::BogusDoctype:
      return bogusDoctypeState();
    case State::CdataSection:
      return cdataSectionState();
    case State::CdataSectionBracket:
      return cdataSectionBracketState();
    case State::CdataSectionEnd:
      return cdataSectionEndState();
    case State::CharacterReference:
      return characterReferenceState();
    case State::NamedCharacterReference:
      return namedCharacterReferenceState();
    case State::AmbiguousAmpersand:
      return ambiguousAmpersandState();
    case State::NumericCharacterReference:
      return numericCharacterReferenceState();
    case State::HexadecimalCharacterReferenceStart:
      return hexadecimalCharacterReferenceStartState();
    case State::DecimalCharacterReferenceStart:
      return decimalCharacterReferenceStartState();
    case State::HexadecimalCharacterReference:
      return hexadecimalCharacterReferenceState();
    case State::DecimalCharacterReference:
      return decimalCharacterReferenceState();
    case State::NumericCharacterReferenceEnd:
      return numericCharacterReferenceEndState();
  }
}

// Input stream -----------------------------------------------------------------

char32_t Lexer::Impl::consumeMultiByte() {
  // WHATWG UTF-8 decoding: a malformed sequence gives one U+FFFD for its
  // maximal valid prefix (at least the lead byte), and decoding resumes at
  // the first byte that did not fit.
  const auto* bytes = reinterpret_cast<const unsigned char*>(input_.data());
  const std::size_t size = input_.size();
  // There is no bounds check, so pos_ must be below the input size.
  const unsigned char lead = bytes[pos_];
  std::size_t need;
  char32_t c;
  // Bounds for the first continuation byte. Some lead bytes narrow them below; after one byte they
  // go back to the general 0x80 to 0xBF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out, as they could encode just U+0000 to U+007F, which take one byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    c = lead & 0x0F;
    // After 0xE0 a smaller byte would be an overlong form of a value below U+0800; after 0xED a
    // larger one would give a surrogate, U+D800 to U+DFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    c = lead & 0x07;
    // The same for four bytes: 0xF0 needs 0x90 to reach U+10000, and 0xF4 must stop at 0x8F to
    // stay within U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte or an impossible lead is replaced on its own, one byte at a time.
    ++pos_;
    return kReplacementCharacter;
  }
  std::size_t p = pos_ + 1;
  for (std::size_t i = 0; i < need; ++i, ++p) {
    if (p >= size || bytes[p] < low || bytes[p] > high) {
      // The byte that did not fit stays unread: E2 82 41 gives one U+FFFD and then 'A'.
      pos_ = p;
      return kReplacementCharacter;
    }
    // Each continuation byte adds six bits. For E2 82 AC, c goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (bytes[p] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  pos_ = p;
  return c;
}

// Looks ahead at pos_ without consuming. Case folding is ASCII only and applies to both sides, so
// `word` may be given in either case.
bool Lexer::Impl::startsWith(std::string_view word, bool anyCase) const {
  // Subtracting avoids an overflow in pos_ plus the length, but relies on pos_ not being beyond
  // the end of the input.
  if (input_.size() - pos_ < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = input_[pos_ + i];
    if (anyCase
            ? ToLowerAscii(static_cast<unsigned char>(c)) != ToLowerAscii(static_cast<unsigned char>(word[i]))
            : c != word[i]) {
      return false;
    }
  }
  return true;
}

// The fast path for names and values: finds the longest run without a stop byte and appends it in
// one go. The stopping byte is left unread, so the calling state must consume() it to make
// progress.
void Lexer::Impl::copyPlain(std::string& out, std::uint16_t stop, bool lower) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(input_.data());
  const std::size_t size = input_.size();
  // Carriage return and U+0000 stop the run whatever the caller asks for, because they cannot be
  // copied through unchanged.
  const std::uint16_t stopMask = stop | kCr | kNul;
  std::size_t p = pos_;
  while (p < size) {
    const std::uint16_t flags = kByteFlags[bytes[p]];
    if ((flags & stopMask) != 0) break;
    if ((flags & kHigh) != 0) {
      const std::size_t length = ValidSequenceLength(bytes + p, size - p);
      // A malformed sequence ends the run too; the one-character path then replaces it with
      // U+FFFD.
      if (length == 0) break;
      p += length;
    } else {
      ++p;
    }
  }
  if (p == pos_) return;
  // `out` may already hold text from earlier steps, so lower-casing starts at the newly added
  // bytes.
  const std::size_t start = out.size();
  out.append(input_.substr(pos_, p - pos_));
  if (lower) {
    for (std::size_t i = start; i < out.size(); ++i)
      out[i] = ToLowerAscii(static_cast<unsigned char>(out[i]));
  }
  pos_ = p;
}

// Character output ------------------------------------------------------------

void Lexer::Impl::copyText(std::uint16_t stop) {
  // As in copyPlain(), carriage return and U+0000 are added to the caller's stop bytes.
  const std::size_t end = scanPlain(pos_, stop | kCr | kNul);
  if (end == pos_) return;  // a stop byte, or invalid UTF-8 that the state replaces
  if (!text_.empty() && textClass_ != RunClass::Text) {
    // Hand out the pending U+0000 run; the text starts with an empty
    // buffer, where the fast path can take it.
    flushText();
    // pos_ has not moved and textReady_ is set. The calling state returns at once, and the same
    // text is copied when that state runs again.
    return;
  }
  textClass_ = RunClass::Text;
  text_.append(input_.data() + pos_, end - pos_);
  pos_ = end;
}

// `utf8` must be of a single class, since the whole of it is stored under runClass. The flush has
// to come before textClass_ changes, or the old run would be labelled with the new class.
void Lexer::Impl::appendRun(RunClass runClass, std::string_view utf8) {
  if (!text_.empty() && runClass != textClass_) flushText();
  textClass_ = runClass;
  text_.append(utf8);
}

void Lexer::Impl::emitCharacter(char32_t c) {
  // U+0000 gets runs of its own, so a consumer can treat a whole token as nulls or as text without
  // searching it.
  const RunClass runClass = c == 0 ? RunClass::Null : RunClass::Text;
  if (!text_.empty() && runClass != textClass_) flushText();
  textClass_ = runClass;
  AppendUtf8(text_, c);
}

// Cuts the text into the longest stretches of one class and passes them on, as appendRun()
// requires. An empty text does nothing.
void Lexer::Impl::emitText(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const RunClass runClass = ClassOfByte(static_cast<unsigned char>(utf8[i]));
    std::size_t j = i + 1;
    while (j < utf8.size() && ClassOfByte(static_cast<unsigned char>(utf8[j])) == runClass) ++j;
    appendRun(runClass, utf8.substr(i, j - i));
    i = j;
  }
}

void Lexer::Impl::flushText() {
  if (text_.empty()) return;
  // A step changes the class of the run at most once and next() steps no
  // further once a run is ready, so the previous run has been handed out.
  assert(!textReady_);
  // Swapping moves the run without copying it and gives text_ the old token's buffer to refill. It
  // also replaces the data of the previous character token, so that must have been used by now.
  std::swap(textToken_.data, text_);
  text_.clear();
  textReady_ = true;
}

// Token output ----------------------------------------------------------------

void Lexer::Impl::startTag(TokenType type) {
  tag_.type = type;
  tag_.name.clear();
  tag_.attributeCount = 0;
  tag_.selfClosing = false;
  dropAttribute_ = false;
  // The old slots may stay as they are, because rebuildAttributeIndex() clears them before the
  // index is used again.
  attributeIndexActive_ = false;
}

void Lexer::Impl::startComment() {
  tag_.type = TokenType::Comment;
  tag_.data.clear();
  tag_.name.clear();
  tag_.attributeCount = 0;
  tag_.selfClosing = false;
}

// The flags are separate from the strings, so that a missing name or identifier can be told from
// an empty one.
void Lexer::Impl::startDoctype() {
  tag_.type = TokenType::Doctype;
  tag_.name.clear();
  tag_.data.clear();
  tag_.attributeCount = 0;
  tag_.selfClosing = false;
  tag_.hasName = false;
  tag_.forceQuirks = false;
  tag_.hasPublicId = false;
  tag_.hasSystemId = false;
  tag_.publicId.clear();
  tag_.systemId.clear();
}

void Lexer::Impl::emitTag() {
  // Only start tags are remembered. An end tag must not replace the name, which the text states
  // need after tag_ has been reused for a candidate end tag.
  if (tag_.type == TokenType::StartTag) {
    lastStartTag_.clear();
    lastStartTag_.append(tag_.name);
  }
  emitCurrent();
}

// A pending character run is handed out before the token (next() flushes
// it), so a step may end a run and then emit a token or the end.
void Lexer::Impl::emitCurrent() { tokenReady_ = true; }

// Sets a flag and leaves tag_ alone, so a tag still being read at the end of input is not handed
// out.
void Lexer::Impl::emitEndOfFile() { endReady_ = true; }

void Lexer::Impl::emitDoctypeForceQuirks() {
  tag_.forceQuirks = true;
  emitCurrent();
}

// Attributes ------------------------------------------------------------------

void Lexer::Impl::startAttribute() {
  auto& attributes = tag_.attributes;
  if (tag_.attributeCount == attributes.size()) {
    // This may move the vector's elements, so references to names or values must not be held
    // across the call.
    attributes.emplace_back();
  } else {
    attributes[tag_.attributeCount].name.clear();
    attributes[tag_.attributeCount].value.clear();
  }
}

// Accepts or rejects the attribute whose name is complete. For a duplicate the count stays, so the
// next attribute overwrites the slot and the first one wins: `<a x=1 x=2>` keeps x=1.
void Lexer::Impl::finishAttributeName() {
  const std::size_t index = tag_.attributeCount;
  dropAttribute_ = isDuplicateAttribute(tag_.attributes[index].name);
  if (dropAttribute_) {
    // The value of a duplicate still has to be read past; this buffer starts empty for it.
    droppedValue_.clear();
    return;
  }
  tag_.attributeCount = index + 1;
  if (attributeIndexActive_) {
    // Keeps at least half of the slots free. With 64 slots, 32 attributes still fit, and the 33rd
    // gives 66 > 64 and doubles the table to 128. The count is raised beforehand, so the rebuild
    // includes the new attribute.
    if (2 * tag_.attributeCount > attributeIndex_.size()) {
      rebuildAttributeIndex(attributeIndex_.size() * 2);
    } else {
      indexAttribute(index);
    }
  } else if (tag_.attributeCount > kLinearAttributeLimit) {
    // The index is first built at the 13th attribute. The size must be a power of two, because the
    // lookups use size minus one as a mask; doubling keeps it so.
    rebuildAttributeIndex(64);
  }
}

// The name being tested sits in the slot at attributeCount, which neither the scan nor the index
// covers yet, so it cannot match itself.
bool Lexer::Impl::isDuplicateAttribute(std::string_view name) {
  const auto& attributes = tag_.attributes;
  if (!attributeIndexActive_) {
    for (std::size_t i = 0; i < tag_.attributeCount; ++i) {
      if (attributes[i].name == name) return true;
    }
    return false;
  }
  const std::size_t mask = attributeIndex_.size() - 1;
  // Linear probing, wrapping at the end of the table. A zero slot ends the search, and the free
  // half guarantees that there is one.
  for (std::size_t slot = hashName(name) & mask; attributeIndex_[slot] != 0; slot = (slot + 1) & mask) {
    if (attributes[attributeIndex_[slot] - 1].name == name) return true;
  }
  return false;
}

// Does not look for duplicates; finishAttributeName() has ruled them out. It needs a free slot, or
// the probing would not end.
void Lexer::Impl::indexAttribute(std::size_t index) {
  const std::size_t mask = attributeIndex_.size() - 1;
  std::size_t slot = hashName(tag_.attributes[index].name) & mask;
  while (attributeIndex_[slot] != 0) slot = (slot + 1) & mask;
  // Stored as index plus one, because zero marks an empty slot: attribute 0 is entered as 1.
  attributeIndex_[slot] = static_cast<std::uint32_t>(index + 1);
}

// Positions depend on the table size, so after growing, the counted attributes are entered anew
// instead of being moved.
void Lexer::Impl::rebuildAttributeIndex(std::size_t slots) {
  attributeIndex_.assign(slots, 0);
  attributeIndexActive_ = true;
  for (std::size_t i = 0; i < tag_.attributeCount; ++i) indexAttribute(i);
}

// Character references -----------------------------------------------------------

void Lexer::Impl::flushReference(std::string_view utf8) {
  // A decoded reference goes where the '&' stood: into the value being read, or into the text,
  // where emitText() keeps U+0000 apart.
  if (inAttributeValue()) {
    attributeValue().append(utf8);
  } else {
    emitText(utf8);
  }
}

// Public interface ------------------------------------------------------------

// Pages indent their markup, so runs of whitespace between tags are a good
// part of the input: sixteen bytes at a time where the machine can.
std::size_t LeadingWhitespace(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Full blocks only, so the load does not read past the end. i does not exceed size, so the
  // unsigned subtraction cannot wrap.
  while (size - i >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    __m128i space = _mm_cmpeq_epi8(block, _mm_set1_epi8(' '));
    space = _mm_or_si128(space, _mm_cmpeq_epi8(block, _mm_set1_epi8('\n')));
    space = _mm_or_si128(space, _mm_cmpeq_epi8(block, _mm_set1_epi8('\t')));
    space = _mm_or_si128(space, _mm_cmpeq_epi8(block, _mm_set1_epi8('\f')));
    space = _mm_or_si128(space, _mm_cmpeq_epi8(block, _mm_set1_epi8('\r')));
    // movemask gives one bit per byte, set for whitespace; the inversion marks the others. The
    // mask removes the upper bits that the inversion sets, without which a block of pure
    // whitespace would look mixed. For two spaces followed by '<', the lowest set bit is 2, so two
    // bytes are added.
    const auto other = static_cast<unsigned>(~_mm_movemask_epi8(space)) & 0xFFFFu;
    if (other != 0) return i + static_cast<std::size_t>(std::countr_zero(other));
    i += 16;
  }
#endif
  while (i < size && (kByteFlags[bytes[i]] & (kSpace | kCr)) != 0) ++i;
  // The loop above finishes the last bytes, fewer than sixteen, or does the whole work without
  // SSE2. Both paths accept the same five characters, so the result does not depend on the
  // machine.
  return i;
}

Lexer::Lexer(std::string_view input) : impl_(std::make_unique<Impl>(input)) {}
Lexer::~Lexer() = default;

// The lexer refills its tokens, so a caller that needs the contents beyond the next call must copy
// them.
const HtmlToken& Lexer::Next() { return impl_->next(); }

// Takes effect with the next step. It belongs between two Next() calls, such as right after a
// start tag whose content is raw text, and replaces whatever state the lexer was in.
void Lexer::SetState(LexerState state) { impl_->state_ = internalState(state); }

// Sets the name without a start tag having been read, for input that begins inside an element. The
// next start tag emitted replaces it.
void Lexer::SetLastStartTag(std::string_view name) { impl_->lastStartTag_.assign(name); }

void Lexer::SetAllowCdata(bool allow) { impl_->allowCdata_ = allow; }

}  // namespace zarn::html

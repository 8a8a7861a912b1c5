// Internal state of the HTML lexer, shared by the files that implement it:
// lexer.cpp (input, output, dispatch), lexer-fast-path.cpp (next() and the
// fast path) and lexer-{text,tag,markup,reference}-states.cpp (the states).
// Not for use outside this directory.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "libraries/markup/html/lexer/character-references.h"
#include "libraries/markup/html/lexer/lexer.h"

namespace zarn::html {

// Every state of the tokenizer, in the order the HTML standard lists them.
enum class State : std::uint8_t {
  Data,
  RcData,
  RawText,
  ScriptData,
  PlainText,
  TagOpen,
  EndTagOpen,
  TagName,
  RcDataLessThanSign,
  RcDataEndTagOpen,
  RcDataEndTagName,
  RawTextLessThanSign,
  RawTextEndTagOpen,
  RawTextEndTagName,
  ScriptDataLessThanSign,
  ScriptDataEndTagOpen,
  ScriptDataEndTagName,
  ScriptDataEscapeStart,
  ScriptDataEscapeStartDash,
  ScriptDataEscaped,
  ScriptDataEscapedDash,
  ScriptDataEscapedDashDash,
  ScriptDataEscapedLessThanSign,
  ScriptDataEscapedEndTagOpen,
  ScriptDataEscapedEndTagName,
  ScriptDataDoubleEscapeStart,
  ScriptDataDoubleEscaped,
  ScriptDataDoubleEscapedDash,
  ScriptDataDoubleEscapedDashDash,
  ScriptDataDoubleEscapedLessThanSign,
  ScriptDataDoubleEscapeEnd,
  BeforeAttributeName,
  AttributeName,
  AfterAttributeName,
  BeforeAttributeValue,
  AttributeValueDoubleQuoted,
  AttributeValueSingleQuoted,
  AttributeValueUnquoted,
  AfterAttributeValueQuoted,
  SelfClosingStartTag,
  BogusComment,
  MarkupDeclarationOpen,
  CommentStart,
  CommentStartDash,
  Comment,
  CommentLessThanSign,
  CommentLessThanSignBang,
  CommentLessThanSignBangDash,
  CommentLessThanSignBangDashDash,
  CommentEndDash,
  CommentEnd,
  CommentEndBang,
  Doctype,
  BeforeDoctypeName,
  DoctypeName,
  AfterDoctypeName,
  AfterDoctypePublicKeyword,
  BeforeDoctypePublicIdentifier,
  DoctypePublicIdentifierDoubleQuoted,
  DoctypePublicIdentifierSingleQuoted,
  AfterDoctypePublicIdentifier,
  BetweenDoctypePublicAndSystemIdentifiers,
  AfterDoctypeSystemKeyword,
  BeforeDoctypeSystemIdentifier,
  DoctypeSystemIdentifierDoubleQuoted,
  DoctypeSystemIdentifierSingleQuoted,
  AfterDoctypeSystemIdentifier,
  BogusDoctype,
  CdataSection,
  CdataSectionBracket,
  CdataSectionEnd,
  CharacterReference,
  NamedCharacterReference,
  AmbiguousAmpersand,
  NumericCharacterReference,
  HexadecimalCharacterReferenceStart,
  DecimalCharacterReferenceStart,
  HexadecimalCharacterReference,
  DecimalCharacterReference,
  NumericCharacterReferenceEnd,
};

inline constexpr char32_t kEndOfInput = 0xFFFFFFFF;
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Byte classes for the fast paths: a state copies every byte that has none
// of the bits of its stop mask in one go.
enum ByteFlag : std::uint16_t {
  kSpace = 1 << 0,  // tab, line feed, form feed, space (carriage return is kCr)
  kLess = 1 << 1,
  kAmpersand = 1 << 2,
  kCr = 1 << 3,
  kNul = 1 << 4,
  kHigh = 1 << 5,  // non-ASCII: validated as UTF-8 before it is copied
  kDoubleQuote = 1 << 6,
  kApostrophe = 1 << 7,
  kGreater = 1 << 8,
  kSlash = 1 << 9,
  kEquals = 1 << 10,
  kBacktick = 1 << 11,
  kDash = 1 << 12,
  kBracket = 1 << 13,  // ']'
  kUpper = 1 << 14,
};

inline constexpr std::array<std::uint16_t, 256> kByteFlags = [] {
  std::array<std::uint16_t, 256> flags{};
  for (int b = 0x80; b < 256; ++b) flags[b] = kHigh;
  for (int b = 'A'; b <= 'Z'; ++b) flags[b] = kUpper;
  flags['\t'] = flags['\n'] = flags['\f'] = flags[' '] = kSpace;
  flags['<'] = kLess;
  flags['&'] = kAmpersand;
  flags['\r'] = kCr;
  flags[0] = kNul;
  flags['"'] = kDoubleQuote;
  flags['\''] = kApostrophe;
  flags['>'] = kGreater;
  flags['/'] = kSlash;
  flags['='] = kEquals;
  flags['`'] = kBacktick;
  flags['-'] = kDash;
  flags[']'] = kBracket;
  return flags;
}();

inline bool IsAsciiAlpha(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool IsAsciiUpper(char32_t c) { return c >= 'A' && c <= 'Z'; }
inline bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool IsAsciiAlphanumeric(char32_t c) { return IsAsciiAlpha(c) || IsAsciiDigit(c); }
inline bool IsTokenSpace(char32_t c) { return c == '\t' || c == '\n' || c == '\f' || c == ' '; }
inline char ToLowerAscii(char32_t c) { return static_cast<char>(IsAsciiUpper(c) ? c + 0x20 : c); }

// Length of the valid UTF-8 sequence at the start of `bytes` (whose first
// byte is non-ASCII), or 0 when it is not valid.
inline std::size_t ValidSequenceLength(const unsigned char* bytes, std::size_t available) {
  const unsigned char lead = bytes[0];
  std::size_t need;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (available <= need) return 0;
  for (std::size_t i = 1; i <= need; ++i) {
    if (bytes[i] < low || bytes[i] > high) return 0;
    low = 0x80;
    high = 0xBF;
  }
  return need + 1;
}

// The ASCII bytes that carry one of the flags of `kStop`, for the scans
// that compare sixteen bytes at a time.
template <std::uint16_t kStop>
struct StopBytes {
  static constexpr auto kList = [] {
    std::array<unsigned char, 16> list{};
    std::size_t count = 0;
    for (int b = 0; b < 0x80; ++b) {
      if ((kByteFlags[b] & kStop) != 0) list[count++] = static_cast<unsigned char>(b);
    }
    return std::pair{list, count};
  }();
};

#if defined(__SSE2__)
template <std::uint16_t kStop, std::size_t... kIndex>
inline std::size_t skipPlainAsciiBlocks(const unsigned char* bytes, std::size_t p, std::size_t size,
                                        std::index_sequence<kIndex...>) {
  constexpr auto kList = StopBytes<kStop>::kList;
  const __m128i stops[] = {_mm_set1_epi8(static_cast<char>(kList.first[kIndex]))...};
  while (size - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
    __m128i hits = block;  // the high bit marks non-ASCII bytes
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, stops[kIndex]))), ...);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return p + static_cast<std::size_t>(std::countr_zero(mask));
    p += 16;
  }
  return p;
}
#endif

// Position of the first byte from `p` that is non-ASCII or one of the
// bytes of `kStop`, looking at whole blocks of sixteen bytes only; the
// caller goes on byte by byte from there.
template <std::uint16_t kStop>
inline std::size_t SkipPlainAscii(const unsigned char* bytes, std::size_t p, std::size_t size) {
#if defined(__SSE2__)
  constexpr std::size_t kCount = StopBytes<kStop>::kList.second;
  static_assert(kCount >= 1 && kCount <= 8, "the block scan compares one to eight stop bytes");
  return skipPlainAsciiBlocks<kStop>(bytes, p, size, std::make_index_sequence<kCount>());
#else
  (void)bytes;
  (void)size;
  return p;
#endif
}

// Kind of a character run (see lexer.h): all U+0000 or free of it. Decided
// per byte of UTF-8 text, since no byte of a multi-byte sequence is zero.
enum class RunClass : std::uint8_t { Null, Text };

inline RunClass ClassOfByte(unsigned char b) { return b == 0 ? RunClass::Null : RunClass::Text; }

struct Lexer::Impl {
  explicit Impl(std::string_view input);

  const HtmlToken& next();
  void step();

  // Fast path of the text states (lexer-fast-path.cpp): produces the next
  // token directly when it is a plain character run or, in the data state,
  // a plain tag; false leaves the input to the state machine.
  bool fastText();
  // What a text state does with '&', '<' and U+0000 (fastTextIn's kind).
  enum : unsigned {
    kTextReferences = 1,     // '&' starts a character reference
    kTextTags = 2,           // '<' may start a tag (data state)
    kTextLessThanStops = 4,  // '<' needs the state machine
    kTextNulReplaced = 8,    // U+0000 becomes U+FFFD
  };
  template <unsigned kind>
  bool fastTextIn();
  bool fastTag();
  bool fastAttributeValue(std::size_t& p);
  // scanPlain for a stop set known when compiling, faster on long runs.
  template <std::uint16_t kStop>
  std::size_t scanPlainFast(std::size_t p) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(input_.data());
    const std::size_t size = input_.size();
    for (;;) {
      p = SkipPlainAscii<kStop>(bytes, p, size);
      if (p >= size) return p;
      const std::uint16_t flags = kByteFlags[bytes[p]];
      if ((flags & kStop) != 0) return p;
      if ((flags & kHigh) != 0) {
        const std::size_t length = ValidSequenceLength(bytes + p, size - p);
        if (length == 0) return p;
        p += length;
      } else {
        ++p;
      }
    }
  }
  // End of the bytes from `p` that carry none of the `stop` flags (invalid
  // UTF-8 stops too).
  std::size_t scanPlain(std::size_t p, std::uint16_t stop) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(input_.data());
    const std::size_t size = input_.size();
    while (p < size) {
      const std::uint16_t flags = kByteFlags[bytes[p]];
      if ((flags & stop) != 0) break;
      if ((flags & kHigh) != 0) {
        const std::size_t length = ValidSequenceLength(bytes + p, size - p);
        if (length == 0) break;
        p += length;
      } else {
        ++p;
      }
    }
    return p;
  }

  // Input stream -----------------------------------------------------------
  // The next character after preprocessing (CR LF and CR give LF, invalid
  // UTF-8 gives U+FFFD), or kEndOfInput, which does not advance.
  char32_t consume() {
    mark_ = pos_;
    if (pos_ >= input_.size()) return kEndOfInput;
    const auto b = static_cast<unsigned char>(input_[pos_]);
    if (b < 0x80) {
      ++pos_;
      if (b == '\r') {
        if (pos_ < input_.size() && input_[pos_] == '\n') ++pos_;
        return '\n';
      }
      return b;
    }
    return consumeMultiByte();
  }
  char32_t consumeMultiByte();
  // Puts the character consumed last back.
  void reconsume() { pos_ = mark_; }
  std::string_view rest() const { return input_.substr(pos_); }
  // Whether the input from the current position starts with `word`
  // (ASCII letters compared without case when `anyCase`).
  bool startsWith(std::string_view word, bool anyCase) const;

  // Copies the run of bytes from the current position that carry none of
  // the `stop` flags (valid UTF-8 only) to `out`, lower-casing A-Z when
  // `lower`.
  void copyPlain(std::string& out, std::uint16_t stop, bool lower);

  // Character output ---------------------------------------------------------
  // Appends character data of the current text state (data, RCDATA, ...)
  // from the input as long as no byte in `stop` comes; a pending run of
  // U+0000 is handed out first.
  void copyText(std::uint16_t stop);
  void emitCharacter(char32_t c);
  void emitText(std::string_view utf8);
  void appendRun(RunClass runClass, std::string_view utf8);
  void flushText();

  // Token output ----------------------------------------------------------------
  void startTag(TokenType type);
  void startComment();
  void startDoctype();
  void emitTag();
  void emitCurrent();
  void emitEndOfFile();

  // Attributes --------------------------------------------------------------
  void startAttribute();
  void finishAttributeName();
  std::string& attributeValue() {
    return dropAttribute_ ? droppedValue_ : tag_.attributes[tag_.attributeCount - 1].value;
  }
  bool isDuplicateAttribute(std::string_view name);
  void indexAttribute(std::size_t index);
  void rebuildAttributeIndex(std::size_t slots);

  // Character references ------------------------------------------------------
  bool inAttributeValue() const {
    return returnState_ == State::AttributeValueDoubleQuoted ||
           returnState_ == State::AttributeValueSingleQuoted || returnState_ == State::AttributeValueUnquoted;
  }
  void beginCharacterReference(State returnTo) {
    returnState_ = returnTo;
    referenceStart_ = mark_;
    state_ = State::CharacterReference;
  }
  void flushReference(std::string_view utf8);
  bool isAppropriateEndTag() const { return tag_.name == lastStartTag_; }

  // States, one handler each; every handler consumes one character or a run.
  void dataState();
  void rcDataState();
  void rawTextState();
  void scriptDataState();
  void plainTextState();
  void tagOpenState();
  void endTagOpenState();
  void tagNameState();
  void textLessThanSignState(State endTagOpen, State text);
  void textEndTagOpenState(State endTagName, State text);
  void textEndTagNameState(State text);
  void scriptDataLessThanSignState();
  void scriptDataEscapeStartState();
  void scriptDataEscapeStartDashState();
  void scriptDataEscapedState();
  void scriptDataEscapedDashState();
  void scriptDataEscapedDashDashState();
  void scriptDataEscapedLessThanSignState();
  void scriptDataDoubleEscapeStartState();
  void scriptDataDoubleEscapedState();
  void scriptDataDoubleEscapedDashState();
  void scriptDataDoubleEscapedDashDashState();
  void scriptDataDoubleEscapedLessThanSignState();
  void scriptDataDoubleEscapeEndState();
  void beforeAttributeNameState();
  void attributeNameState();
  void afterAttributeNameState();
  void beforeAttributeValueState();
  void attributeValueQuotedState(char quote);
  void attributeValueUnquotedState();
  void afterAttributeValueQuotedState();
  void selfClosingStartTagState();
  void bogusCommentState();
  void markupDeclarationOpenState();
  void commentStartState();
  void commentStartDashState();
  void commentState();
  void commentLessThanSignState();
  void commentLessThanSignBangState();
  void commentLessThanSignBangDashState();
  void commentLessThanSignBangDashDashState();
  void commentEndDashState();
  void commentEndState();
  void commentEndBangState();
  void doctypeState();
  void beforeDoctypeNameState();
  void doctypeNameState();
  void afterDoctypeNameState();
  void afterDoctypeKeywordState(State before, bool isPublic);
  void beforeDoctypeIdentifierState(bool isPublic);
  void doctypeIdentifierQuotedState(char quote, bool isPublic);
  void afterDoctypePublicIdentifierState();
  void betweenDoctypeIdentifiersState();
  void afterDoctypeSystemIdentifierState();
  void bogusDoctypeState();
  void cdataSectionState();
  void cdataSectionBracketState();
  void cdataSectionEndState();
  void characterReferenceState();
  void namedCharacterReferenceState();
  void ambiguousAmpersandState();
  void numericCharacterReferenceState();
  void hexadecimalCharacterReferenceStartState();
  void decimalCharacterReferenceStartState();
  void hexadecimalCharacterReferenceState();
  void decimalCharacterReferenceState();
  void numericCharacterReferenceEndState();

  // Doctype helpers: the missing-identifier and EOF endings.
  void emitDoctypeForceQuirks();

  std::string_view input_;
  std::size_t pos_ = 0;
  // Off only in tests that check the fast path against the state machine.
  bool fastPath_ = true;
  std::size_t mark_ = 0;

  State state_ = State::Data;
  State returnState_ = State::Data;
  bool allowCdata_ = false;

  // Ready output, handed out by next() in this order.
  bool textReady_ = false;
  bool tokenReady_ = false;
  bool endReady_ = false;

  // Pending character run and its class; the ready run lives in textToken_.
  std::string text_;
  RunClass textClass_ = RunClass::Text;
  HtmlToken textToken_;
  // The tag, comment or doctype being built or ready.
  HtmlToken tag_;
  HtmlToken endToken_;

  std::string lastStartTag_;
  std::string temp_;
  // Receives the value of a duplicate attribute, which is dropped.
  std::string droppedValue_;
  bool dropAttribute_ = false;
  // Open-addressing index of attribute names (slots hold index + 1), used
  // once a tag has many attributes so duplicate checks stay constant time.
  std::vector<std::uint32_t> attributeIndex_;
  bool attributeIndexActive_ = false;

  std::size_t referenceStart_ = 0;
  std::uint32_t referenceCode_ = 0;
};

}  // namespace zarn::html

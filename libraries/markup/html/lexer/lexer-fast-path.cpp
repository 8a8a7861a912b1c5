// The fast path of the text states: most of a page is character runs and
// plain tags, which it turns into tokens straight from the input without
// stepping through the states one character at a time. Whatever it does not
// fully recognise (invalid UTF-8, '<' outside the data state, comments,
// doctypes, unusual tags) it leaves to the state machine, which then
// produces the same tokens. Also the driver, next().
#include "libraries/markup/html/lexer/lexer-impl.h"

namespace zarn::html {
namespace {

// Bytes that end a fast-path tag or attribute name.
constexpr std::uint16_t kNameStop =
    kSpace | kSlash | kGreater | kEquals | kDoubleQuote | kApostrophe | kLess | kCr | kNul | kHigh;
// Bytes that end an unquoted attribute value or make it unusual.
constexpr std::uint16_t kUnquotedStop =
    kSpace | kGreater | kAmpersand | kCr | kNul | kDoubleQuote | kApostrophe | kLess | kEquals | kBacktick;
// Space inside a tag; a CR there is a line feed.
constexpr std::uint16_t kTagSpace = kSpace | kCr;

bool isAsciiAlphaByte(unsigned char b) { return ((b | 0x20) >= 'a' && (b | 0x20) <= 'z'); }

void lowerAscii(std::string& text) {
  for (char& c : text) c = ToLowerAscii(static_cast<unsigned char>(c));
}

}  // namespace

const HtmlToken& Lexer::Impl::next() {
  for (;;) {
    if (textReady_) {
      textReady_ = false;
      return textToken_;
    }
    if (tokenReady_ || endReady_) {
      if (!text_.empty()) {
        flushText();
        continue;
      }
      if (tokenReady_) {
        tokenReady_ = false;
        return tag_;
      }
      return endToken_;
    }
    if (fastPath_ && text_.empty() && fastText()) continue;
    do {
      step();
    } while (!textReady_ && !tokenReady_ && !endReady_);
  }
}

// A character run may end anywhere, so the fast path hands out the run it
// can build and leaves the rest to the next call or to the state machine.
bool Lexer::Impl::fastText() {
  switch (state_) {
    case State::Data:
      return fastTextIn<kTextReferences | kTextTags>();
    case State::RcData:
      return fastTextIn<kTextReferences | kTextLessThanStops | kTextNulReplaced>();
    case State::RawText:
    case State::ScriptData:
      return fastTextIn<kTextLessThanStops | kTextNulReplaced>();
    case State::PlainText:
      return fastTextIn<kTextNulReplaced>();
    default:
      return false;
  }
}

template <unsigned kind>
bool Lexer::Impl::fastTextIn() {
  constexpr bool references = (kind & kTextReferences) != 0;
  constexpr bool lessThanStops = (kind & (kTextLessThanStops | kTextTags)) != 0;
  constexpr bool nulIsText = (kind & kTextNulReplaced) != 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(input_.data());
  const std::size_t size = input_.size();
  std::size_t p = pos_;
  if (p >= size) return false;
  if constexpr ((kind & kTextTags) != 0) {
    if (bytes[p] == '<') return fastTag();
  }

  // Everything up to '<' (where it stops the state), '&' (where it starts
  // a reference), CR, U+0000 and invalid UTF-8 is copied in one go.
  constexpr std::uint16_t stop = kCr | kNul | (references ? kAmpersand : 0) | (lessThanStops ? kLess : 0);
  std::string& out = textToken_.data;
  out.clear();
  char buffer[4];
  while (p < size) {
    const std::size_t end = scanPlainFast<stop>(p);
    out.append(input_.data() + p, end - p);
    p = end;
    if (p >= size) break;
    const unsigned char b = bytes[p];
    if (b == '\r') {
      out.push_back('\n');
      ++p;
      if (p < size && bytes[p] == '\n') ++p;
      continue;
    }
    if (references && b == '&') {
      const DecodedReference reference = DecodeReferenceAt(input_.substr(p), false, buffer);
      // No reference decodes to U+0000, so the run stays free of it.
      out.append(reference.length == 0 ? std::string_view("&") : reference.value);
      p += reference.length == 0 ? 1 : reference.length;
      continue;
    }
    if (nulIsText && b == 0) {
      out.append("\xEF\xBF\xBD");
      ++p;
      continue;
    }
    break;  // '<', U+0000 in the data state, or invalid UTF-8
  }
  if (out.empty()) return false;
  pos_ = p;
  textReady_ = true;
  return true;
}

// A start or end tag of plain form: ASCII names, values quoted or unquoted
// without NUL or invalid UTF-8.
bool Lexer::Impl::fastTag() {
  const auto* bytes = reinterpret_cast<const unsigned char*>(input_.data());
  const std::size_t size = input_.size();
  std::size_t p = pos_ + 1;
  const bool endTag = p < size && bytes[p] == '/';
  if (endTag) ++p;
  if (p >= size || !isAsciiAlphaByte(bytes[p])) return false;

  startTag(endTag ? TokenType::EndTag : TokenType::StartTag);
  std::size_t nameStart = p;
  std::uint16_t seen = 0;
  while (p < size && (kByteFlags[bytes[p]] & kNameStop) == 0) seen |= kByteFlags[bytes[p++]];
  tag_.name.append(input_.data() + nameStart, p - nameStart);
  if ((seen & kUpper) != 0) lowerAscii(tag_.name);

  for (;;) {
    if (p >= size) return false;
    unsigned char b = bytes[p];
    if (b == '>') break;
    if (b == '/') {
      if (p + 1 >= size || bytes[p + 1] != '>') return false;
      tag_.selfClosing = true;
      ++p;
      break;
    }
    if ((kByteFlags[b] & kTagSpace) == 0) return false;
    while (p < size && (kByteFlags[bytes[p]] & kTagSpace) != 0) ++p;
    if (p >= size) return false;
    b = bytes[p];
    if (b == '>' || b == '/') continue;
    if ((kByteFlags[b] & kNameStop) != 0) return false;

    // An attribute name, then '=' and a value, or the attribute ends.
    nameStart = p;
    seen = 0;
    while (p < size && (kByteFlags[bytes[p]] & kNameStop) == 0) seen |= kByteFlags[bytes[p++]];
    if (p >= size) return false;
    b = bytes[p];
    if (b != '=' && b != '>' && b != '/' && (kByteFlags[b] & kTagSpace) == 0) return false;
    startAttribute();
    std::string& name = tag_.attributes[tag_.attributeCount].name;
    name.append(input_.data() + nameStart, p - nameStart);
    if ((seen & kUpper) != 0) lowerAscii(name);
    if (b == '=') {
      if (!fastAttributeValue(p)) return false;
      continue;
    }
    // "a =b" gives the value to "a": the state machine handles that.
    std::size_t q = p;
    while (q < size && (kByteFlags[bytes[q]] & kTagSpace) != 0) ++q;
    if (q < size && bytes[q] == '=') return false;
    finishAttributeName();
  }
  pos_ = p + 1;
  emitTag();
  return true;
}

// The value after the '=' at `p`, whose name is stored in the slot after
// the committed attributes. On success the attribute is finished with its
// value and `p` is at the byte after the value.
bool Lexer::Impl::fastAttributeValue(std::size_t& p) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(input_.data());
  const std::size_t size = input_.size();
  std::size_t q = p + 1;
  if (q >= size) return false;
  const unsigned char quote = bytes[q];
  const bool quoted = quote == '"' || quote == '\'';
  if (quoted) ++q;
  const std::uint16_t stop =
      quoted ? ((quote == '"' ? kDoubleQuote : kApostrophe) | kAmpersand | kCr | kNul) : kUnquotedStop;
  const std::size_t valueStart = q;
  finishAttributeName();
  std::string& value = attributeValue();
  char buffer[4];
  for (;;) {
    const std::size_t end = quote == '"'    ? scanPlainFast<kDoubleQuote | kAmpersand | kCr | kNul>(q)
                            : quote == '\'' ? scanPlainFast<kApostrophe | kAmpersand | kCr | kNul>(q)
                                            : scanPlain(q, stop);
    value.append(input_.data() + q, end - q);
    q = end;
    if (q >= size) return false;
    const unsigned char b = bytes[q];
    if (b == '&') {
      const DecodedReference reference = DecodeReferenceAt(input_.substr(q), true, buffer);
      if (reference.length == 0) {
        value.push_back('&');
        ++q;
      } else {
        value.append(reference.value);
        q += reference.length;
      }
      continue;
    }
    if (quoted) {
      if (b == quote) {
        ++q;
        break;
      }
      if (b != '\r') return false;
      value.push_back('\n');
      ++q;
      if (q < size && bytes[q] == '\n') ++q;
      continue;
    }
    // An unquoted value ends at a space or '>'; it is never empty here.
    if (q == valueStart || (b != '>' && (kByteFlags[b] & kTagSpace) == 0)) return false;
    break;
  }
  // The next attribute must be separated by a space.
  if (quoted &&
      (q >= size || (bytes[q] != '>' && bytes[q] != '/' && (kByteFlags[bytes[q]] & kTagSpace) == 0))) {
    return false;
  }
  p = q;
  return true;
}

}  // namespace zarn::html

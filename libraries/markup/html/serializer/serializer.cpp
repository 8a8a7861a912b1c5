#include "libraries/markup/html/serializer/serializer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zarn::html {
namespace {

constexpr Tag kVoidTags[] = {Tag::Area, Tag::Base,  Tag::Br,     Tag::Col,    Tag::Embed,
                             Tag::Hr,   Tag::Img,   Tag::Input,  Tag::Keygen, Tag::Link,
                             Tag::Meta, Tag::Param, Tag::Source, Tag::Track,  Tag::Wbr};

// Elements whose text children are written as they are. noscript is not
// among them: pages are parsed with scripting disabled, so its content is
// markup and its text is escaped like any other.
constexpr Tag kRawTextTags[] = {Tag::Script,  Tag::Style,    Tag::Xmp,      Tag::Iframe,
                                Tag::Noembed, Tag::Noframes, Tag::Plaintext};

// The parser drops one line feed right after the start tag of these, so a
// text child starting with a line feed needs an extra one to survive.
constexpr Tag kLeadingNewlineTags[] = {Tag::Pre, Tag::Listing, Tag::Textarea};

// Membership of a tag in each of the lists above, as one byte of flags per
// tag code up to the largest code listed.
enum TagFlag : std::uint8_t { kVoid = 1, kRawText = 2, kLeadingNewline = 4 };

template <std::size_t N>
constexpr std::size_t largestCode(const Tag (&tags)[N], std::size_t largest) {
  for (Tag tag : tags) largest = std::max(largest, static_cast<std::size_t>(tag));
  return largest;
}

constexpr std::size_t kFlaggedTags =
    1 + largestCode(kVoidTags, largestCode(kRawTextTags, largestCode(kLeadingNewlineTags, 0)));

constexpr std::array<std::uint8_t, kFlaggedTags> kTagFlags = [] {
  std::array<std::uint8_t, kFlaggedTags> flags{};
  for (Tag tag : kVoidTags) flags[static_cast<std::size_t>(tag)] |= kVoid;
  for (Tag tag : kRawTextTags) flags[static_cast<std::size_t>(tag)] |= kRawText;
  for (Tag tag : kLeadingNewlineTags) flags[static_cast<std::size_t>(tag)] |= kLeadingNewline;
  return flags;
}();

bool hasHtmlFlag(const HtmlNode& node, TagFlag flag) {
  if (!node.IsElement() || node.ns() != Namespace::Html) return false;
  const auto code = static_cast<std::size_t>(node.tag());
  return code < kFlaggedTags && (kTagFlags[code] & flag) != 0;
}

bool isVoid(const HtmlNode& node) { return hasHtmlFlag(node, kVoid); }

// The escape of each byte that needs one; empty for the others.
constexpr std::array<std::string_view, 256> kEscapes = [] {
  std::array<std::string_view, 256> table{};
  table['&'] = "&amp;";
  table['\''] = "&#39;";
  table['<'] = "&lt;";
  table['>'] = "&gt;";
  table['"'] = "&#34;";
  table['\r'] = "&#13;";
  return table;
}();

constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c) table[c] = !kEscapes[c].empty();
  return table;
}();

#ifdef __SSE2__
// Bit k set where byte k of the 16 at `bytes` needs an escape.
unsigned escapeMask16(const char* bytes) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const auto is = [&](char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); };
  const __m128i hits =
      _mm_or_si128(_mm_or_si128(_mm_or_si128(is('&'), is('\'')), _mm_or_si128(is('<'), is('>'))),
                   _mm_or_si128(is('"'), is('\r')));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

// Appends the run before the byte at `at` and that byte's escape; returns
// where the next run starts.
template <class Out>
std::size_t appendRunAndEscape(std::string_view text, std::size_t runStart, std::size_t at,
                               Out& out) {
  out.append(text.data() + runStart, at - runStart);
  out.append(kEscapes[static_cast<unsigned char>(text[at])]);
  return at + 1;
}

template <class Out>
void appendEscaped(std::string_view text, Out& out) {
  const std::size_t size = text.size();
  std::size_t runStart = 0;
  std::size_t i = 0;
#ifdef __SSE2__
  if (size >= 16) {
    // Whole blocks, then one last block that overlaps the one before and
    // has the bits of the bytes already looked at dropped.
    for (; i + 16 <= size; i += 16) {
      for (unsigned mask = escapeMask16(text.data() + i); mask != 0; mask &= mask - 1) {
        runStart = appendRunAndEscape(text, runStart, i + static_cast<std::size_t>(__builtin_ctz(mask)), out);
      }
    }
    if (i < size) {
      const std::size_t last = size - 16;
      for (unsigned mask = escapeMask16(text.data() + last) >> (i - last); mask != 0; mask &= mask - 1) {
        runStart = appendRunAndEscape(text, runStart, i + static_cast<std::size_t>(__builtin_ctz(mask)), out);
      }
    }
    i = size;
  }
#endif
  for (; i < size; ++i) {
    if (kNeedsEscape[static_cast<unsigned char>(text[i])]) {
      runStart = appendRunAndEscape(text, runStart, i, out);
    }
  }
  out.append(text.data() + runStart, size - runStart);
}

// What of a name, a text or an attribute value a sink with room for only
// so many bytes more needs: one byte more than the room, as escaping only
// ever adds bytes (so a longer text is seen to go past the room).
template <class Out>
std::string_view wanted(std::string_view text, const Out& out) {
  if constexpr (requires { out.Room(); }) {
    return text.substr(0, out.Room() + 1);
  } else {
    return text;
  }
}

// A doctype identifier in double quotes, or in single quotes when it holds a
// double quote (the parser only gives such a value from a single-quoted one).
template <class Out>
void appendQuotedIdentifier(std::string_view value, Out& out) {
  const char quote = value.find('"') == std::string_view::npos ? '"' : '\'';
  out += quote;
  out.append(wanted(value, out));
  out += quote;
}

template <class Out>
void appendDoctype(const HtmlNode& node, Out& out) {
  out.append("<!DOCTYPE ");
  out.append(wanted(node.data(), out));
  const Attribute* publicId = node.FindAttribute("public");
  const Attribute* systemId = node.FindAttribute("system");
  if (publicId != nullptr) {
    out.append(" PUBLIC ");
    appendQuotedIdentifier(publicId->value, out);
    if (systemId != nullptr) {
      out += ' ';
      appendQuotedIdentifier(systemId->value, out);
    }
  } else if (systemId != nullptr) {
    out.append(" SYSTEM ");
    appendQuotedIdentifier(systemId->value, out);
  }
  out += '>';
}

template <class Out>
void appendAttributeName(const Attribute& attribute, Out& out) {
  // The namespace declaration "xmlns" itself lives in the xmlns namespace
  // under the local name "xmlns" and is written without a prefix.
  if (attribute.ns != AttributeNamespace::None &&
      !(attribute.ns == AttributeNamespace::Xmlns && attribute.key == "xmlns")) {
    out.append(AttributeNamespacePrefix(attribute.ns));
    out += ':';
  }
  out.append(wanted(attribute.key, out));
}

template <class Out>
void appendStartTag(const HtmlNode& element, Out& out) {
  out += '<';
  out.append(wanted(element.data(), out));
  for (const Attribute& attribute : element.attributes()) {
    out += ' ';
    appendAttributeName(attribute, out);
    out.append("=\"");
    appendEscaped(wanted(attribute.value, out), out);
    out += '"';
  }
  if (isVoid(element)) {
    out.append("/>");
    return;
  }
  out += '>';
  const HtmlNode* first = element.firstChild();
  if (first != nullptr && first->IsText() && first->data().starts_with('\n') &&
      hasHtmlFlag(element, kLeadingNewline)) {
    out += '\n';
  }
}

template <class Out>
void appendText(const HtmlNode& text, Out& out) {
  const HtmlNode* parent = text.parent();
  if (parent != nullptr && hasHtmlFlag(*parent, kRawText)) {
    out.append(wanted(text.data(), out));
  } else {
    appendEscaped(wanted(text.data(), out), out);
  }
}

// Writes what comes before the children of `node`; returns whether its
// children are to be written.
template <class Out>
bool open(const HtmlNode& node, Out& out) {
  switch (node.kind()) {
    case NodeKind::Element:
      appendStartTag(node, out);
      // A void element cannot hold children in HTML; any that were put
      // there are not written.
      return !isVoid(node);
    case NodeKind::Document:
      return true;
    case NodeKind::Text:
      appendText(node, out);
      return false;
    case NodeKind::Comment:
      out.append("<!--");
      out.append(wanted(node.data(), out));
      out.append("-->");
      return false;
    case NodeKind::Doctype:
      appendDoctype(node, out);
      return false;
    case NodeKind::Raw:
      out.append(wanted(node.data(), out));
      return false;
    case NodeKind::Error:
      return false;
  }
  return false;
}

template <class Out>
void close(const HtmlNode& node, Out& out) {
  if (!node.IsElement() || isVoid(node)) return;
  out.append("</");
  out.append(wanted(node.data(), out));
  out += '>';
}

// Writes `top` and its subtree (or only its children), walking the tree by
// its links so that depth costs no stack.
template <class Out>
void render(const HtmlNode& top, bool withTop, Out& out) {
  const HtmlNode* node = &top;
  bool descend = withTop ? open(top, out) : top.kind() == NodeKind::Document || top.IsElement();
  while (true) {
    // A comparison ends at the first difference.
    if constexpr (requires { out.Matching(); }) {
      if (!out.Matching()) return;
    }
    if (descend && node->firstChild() != nullptr) {
      node = node->firstChild();
      descend = open(*node, out);
      continue;
    }
    // `node` is finished: close it and the ancestors it was the last child of.
    while (true) {
      if (node == &top) {
        if (withTop) close(top, out);
        return;
      }
      close(*node, out);
      if (node->nextSibling() != nullptr) {
        node = node->nextSibling();
        descend = open(*node, out);
        break;
      }
      node = node->parent();
    }
  }
}

// Whether `size` bytes (at least one) are the same. Most pieces of a
// rendering are a few bytes long, and a call for each costs more than the
// comparison: up to 16 bytes are compared by two loads of a fixed size
// each that overlap.
bool samePiece(const char* a, const char* b, std::size_t size) {
  const auto same = [&](std::size_t at, auto word) {
    decltype(word) x, y;
    std::memcpy(&x, a + at, sizeof x);
    std::memcpy(&y, b + at, sizeof y);
    return x == y;
  };
  if (size > 16) return std::memcmp(a, b, size) == 0;
  if (size >= 8) return same(0, std::uint64_t{}) && same(size - 8, std::uint64_t{});
  if (size >= 4) return same(0, std::uint32_t{}) && same(size - 4, std::uint32_t{});
  return a[0] == b[0] && a[size / 2] == b[size / 2] && a[size - 1] == b[size - 1];
}

// A sink that compares what is written with a text instead of keeping it.
class Comparison {
 public:
  explicit Comparison(std::string_view text) : text_(text) {}

  void append(const char* bytes, std::size_t size) {
    if (!same_ || size == 0) return;  // an empty piece may come without bytes
    if (size > text_.size() - at_ || !samePiece(text_.data() + at_, bytes, size)) {
      same_ = false;
      return;
    }
    at_ += size;
  }
  void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }
  Comparison& operator+=(char c) {
    append(&c, 1);
    return *this;
  }
  // Whether everything written so far matched the text.
  bool Matching() const { return same_; }
  // Whether the text was written whole and nothing else.
  bool Same() const { return same_ && at_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  bool same_ = true;
};

// A sink that appends to a string until it holds more than `limit` bytes
// more: the walk stops at the next node then, and a text or an attribute
// value is given only as far as the room left needs, so that no more than
// about a node's worth of bytes past the limit is written.
class Bounded {
 public:
  Bounded(std::string& out, std::size_t limit) : out_(out), start_(out.size()), limit_(limit) {}

  void append(const char* bytes, std::size_t size) { out_.append(bytes, size); }
  void append(std::string_view bytes) { out_.append(bytes); }
  Bounded& operator+=(char c) {
    out_ += c;
    return *this;
  }
  bool Matching() const { return written() <= limit_; }
  std::size_t Room() const { return limit_ - std::min(written(), limit_); }
  // Cuts what went past the limit; returns whether anything did.
  bool Cut() {
    if (written() <= limit_) return false;
    out_.resize(start_ + limit_);
    return true;
  }

 private:
  std::size_t written() const { return out_.size() - start_; }

  std::string& out_;
  std::size_t start_;
  std::size_t limit_;
};

}  // namespace

void Render(const HtmlNode& node, std::string& out) { render(node, true, out); }

bool RenderPrefix(const HtmlNode& node, std::size_t limit, std::string& out) {
  Bounded bounded(out, limit);
  render(node, true, bounded);
  return !bounded.Cut();
}

bool RendersAs(const HtmlNode& node, std::string_view text) {
  Comparison comparison(text);
  render(node, true, comparison);
  return comparison.Same();
}

std::string Render(const HtmlNode& node) {
  std::string out;
  Render(node, out);
  return out;
}

void RenderChildren(const HtmlNode& node, std::string& out) { render(node, false, out); }

}  // namespace zarn::html

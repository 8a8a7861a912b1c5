// Links, custom elements, and the language and direction of elements.
#include <optional>
#include <string_view>

#include "libraries/markup/html/selector/states.h"
#include "libraries/markup/html/selector/tree.h"
#include "libraries/utilities/text/text.h"

namespace zarn::css {
namespace {

using html::AttributeNamespace;
using html::HtmlNode;
using html::Namespace;
using html::Tag;

// A custom element name: a lower-case letter first, a hyphen somewhere,
// and not one of the hyphenated names SVG and MathML use.
bool isCustomElementName(std::string_view name) {
  if (name.empty() || name[0] < 'a' || name[0] > 'z' || name.find('-') == std::string_view::npos) return false;
  constexpr std::string_view kReserved[] = {"annotation-xml", "color-profile", "font-face", "font-face-src",
                                            "font-face-uri",  "font-face-format", "font-face-name",
                                            "missing-glyph"};
  for (std::string_view reserved : kReserved) {
    if (name == reserved) return false;
  }
  for (char c : name) {
    const bool ascii = static_cast<unsigned char>(c) < 0x80;
    if (ascii && !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_')) {
      return false;
    }
  }
  return true;
}

// --- Language ----------------------------------------------------------

// The subtags of a language tag or range, one after the other.
class Subtags {
 public:
  explicit Subtags(std::string_view text) : rest_(text) { advance(); }
  bool atEnd() const { return atEnd_; }
  std::string_view current() const { return current_; }
  void advance() {
    if (last_) {
      atEnd_ = true;
      return;
    }
    const std::size_t dash = rest_.find('-');
    current_ = rest_.substr(0, dash);
    last_ = dash == std::string_view::npos;
    if (!last_) rest_ = rest_.substr(dash + 1);
  }

 private:
  std::string_view rest_;
  std::string_view current_;
  bool last_ = false;
  bool atEnd_ = false;
};

// Extended filtering (RFC 4647, 3.3.2): the range's subtags appear in the
// tag in order, with other subtags between them but no singleton passed
// over; a "*" subtag matches any.
bool rangeMatches(std::string_view range, std::string_view tag) {
  if (range.empty() || tag.empty()) return false;
  Subtags wanted(range);
  Subtags given(tag);
  if (wanted.current() != "*" && !equalsIgnoreCase(wanted.current(), given.current())) return false;
  wanted.advance();
  given.advance();
  while (!wanted.atEnd()) {
    if (wanted.current() == "*") {
      wanted.advance();
    } else if (given.atEnd()) {
      return false;
    } else if (equalsIgnoreCase(wanted.current(), given.current())) {
      wanted.advance();
      given.advance();
    } else if (given.current().size() == 1) {
      return false;
    } else {
      given.advance();
    }
  }
  return true;
}

// The language an element's attributes give it: xml:lang in the XML
// namespace first, then lang on HTML and SVG elements; `top` is set when
// the search left a template's contents (whose document has no default).
std::optional<std::string_view> attributeLanguage(const HtmlNode& element, bool& top) {
  const HtmlNode* node = &element;
  for (; node != nullptr; node = parentElement(*node)) {
    for (const html::Attribute& attribute : node->attributes()) {
      if (attribute.ns == AttributeNamespace::Xml && attribute.key == "lang") return attribute.value;
    }
    if (node->ns() != Namespace::MathMl) {
      if (const std::optional<std::string_view> lang = attributeValue(*node, "lang")) return lang;
    }
    if (parentElement(*node) == nullptr) top = node->parent() != nullptr && isTemplate(*node->parent());
  }
  return std::nullopt;
}

// --- Direction ---------------------------------------------------------

enum class Direction : std::uint8_t { Ltr, Rtl };

// The state of the dir attribute: ltr, rtl, auto, or none (absent or of
// another value).
enum class DirState : std::uint8_t { None, Ltr, Rtl, Auto };

DirState dirState(const HtmlNode& element) {
  if (element.ns() != Namespace::Html) return DirState::None;
  const std::optional<std::string_view> dir = attributeValue(element, "dir");
  if (!dir) return DirState::None;
  if (equalsIgnoreCase(*dir, "ltr")) return DirState::Ltr;
  if (equalsIgnoreCase(*dir, "rtl")) return DirState::Rtl;
  if (equalsIgnoreCase(*dir, "auto")) return DirState::Auto;
  return DirState::None;
}

std::optional<Direction> firstStrong(std::string_view text) {
  std::size_t position = 0;
  while (position < text.size()) {
    switch (text::StrongDirectionOf(text::DecodeUtf8(text, position))) {
      case text::StrongDirection::LeftToRight:
        return Direction::Ltr;
      case text::StrongDirection::RightToLeft:
        return Direction::Rtl;
      case text::StrongDirection::None:
        break;
    }
  }
  return std::nullopt;
}

// Inputs whose dir=auto follows their value, as in browsers: those that
// show it as text, and buttons.
bool takesValueDirection(const HtmlNode& input) {
  const std::string_view type = attributeValue(input, "type").value_or("text");
  for (std::string_view kind : {"date", "month", "week", "time", "datetime-local", "number", "range", "color",
                                "checkbox", "radio", "file", "image"}) {
    if (equalsIgnoreCase(type, kind)) return false;
  }
  return true;
}

// dir=auto: the first strong character of the value of a text field, or of
// the element's text outside bdi, script, style and textarea elements and
// elements with their own direction; left to right when there is none.
Direction autoDirection(const HtmlNode& element) {
  if (element.IsHtml(Tag::Input)) {
    if (!takesValueDirection(element)) return Direction::Ltr;
    return firstStrong(attributeValue(element, "value").value_or("")).value_or(Direction::Ltr);
  }
  const bool textarea = element.IsHtml(Tag::Textarea);
  for (const HtmlNode* node = firstChild(element); node != nullptr;) {
    bool skip = false;
    if (node->IsText()) {
      if (const std::optional<Direction> direction = firstStrong(node->data())) return *direction;
    } else if (node->IsElement() && !textarea) {
      skip = node->IsHtml(Tag::Bdi) || node->IsHtml(Tag::Script) || node->IsHtml(Tag::Style) ||
             node->IsHtml(Tag::Textarea) || dirState(*node) != DirState::None;
    }
    node = nextInScope(node, &element, skip);
  }
  return Direction::Ltr;
}

bool isTelephone(const HtmlNode& element) {
  return element.IsHtml(Tag::Input) && equalsIgnoreCase(attributeValue(element, "type").value_or(""), "tel");
}

Direction cachedAutoDirection(const HtmlNode& element, DirectionCache& cache) {
  for (std::size_t i = 0; i < DirectionCache::kSize; ++i) {
    if (cache.elements[i] == &element) return cache.rtl[i] ? Direction::Rtl : Direction::Ltr;
  }
  const Direction direction = autoDirection(element);
  cache.elements[cache.next] = &element;
  cache.rtl[cache.next] = direction == Direction::Rtl;
  cache.next = (cache.next + 1) % DirectionCache::kSize;
  return direction;
}

Direction directionOf(const HtmlNode& element, DirectionCache& cache) {
  for (const HtmlNode* node = &element; node != nullptr; node = parentElement(*node)) {
    switch (dirState(*node)) {
      case DirState::Ltr:
        return Direction::Ltr;
      case DirState::Rtl:
        return Direction::Rtl;
      case DirState::Auto:
        return cachedAutoDirection(*node, cache);
      case DirState::None:
        if (node->IsHtml(Tag::Bdi)) return cachedAutoDirection(*node, cache);
        if (isTelephone(*node)) return Direction::Ltr;
        break;
    }
  }
  return Direction::Ltr;
}

}  // namespace

bool isAnyLink(const HtmlNode& element) {
  if (element.IsHtml(Tag::A) || element.IsHtml(Tag::Area)) return hasAttribute(element, "href");
  if (element.ns() != Namespace::Svg || element.data() != "a") return false;
  for (const html::Attribute& attribute : element.attributes()) {
    if (attribute.key == "href" &&
        (attribute.ns == AttributeNamespace::None || attribute.ns == AttributeNamespace::XLink)) {
      return true;
    }
  }
  return false;
}

bool isDefined(const HtmlNode& element) {
  if (element.ns() != Namespace::Html) return true;
  return !isCustomElementName(element.data()) && !hasAttribute(element, "is");
}

bool matchesLanguage(const HtmlNode& element, const std::vector<std::string>& ranges,
                     std::optional<std::string_view> fallback) {
  bool top = false;
  std::optional<std::string_view> language = attributeLanguage(element, top);
  if (!language && !top) language = fallback;
  if (!language) return false;
  for (const std::string& range : ranges) {
    if (rangeMatches(range, *language)) return true;
  }
  return false;
}

std::optional<std::string_view> defaultLanguage(const HtmlNode& document) {
  std::optional<std::string_view> language;
  for (const HtmlNode* node = &document; node != nullptr; node = nextInScope(node, &document)) {
    if (!node->IsHtml(Tag::Meta) ||
        !equalsIgnoreCase(attributeValue(*node, "http-equiv").value_or(""), "content-language")) {
      continue;
    }
    std::string_view content = attributeValue(*node, "content").value_or("");
    if (content.find(',') != std::string_view::npos) continue;
    while (!content.empty() && isAsciiWhitespace(content.front())) content.remove_prefix(1);
    std::size_t end = 0;
    while (end < content.size() && !isAsciiWhitespace(content[end])) ++end;
    if (end > 0) language = content.substr(0, end);
  }
  return language;
}

bool matchesDirection(const HtmlNode& element, std::string_view direction, DirectionCache& cache) {
  const Direction actual = directionOf(element, cache);
  return direction == (actual == Direction::Rtl ? "rtl" : "ltr");
}

}  // namespace zarn::css

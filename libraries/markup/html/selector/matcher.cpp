// Right-to-left matching. A complex selector is matched from its subject
// leftwards with an explicit stack of backtracking frames (one per
// compound), never by recursion over the tree; only nested selector lists
// recurse, at most kMaxNesting levels. Failures are classified as in the
// classic browser matchers so that a failed branch is not retried where it
// cannot succeed: running out of ancestors fails every other choice below
// it, running out of siblings every other sibling choice.
#include "libraries/markup/html/selector/matcher.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "libraries/markup/html/selector/states.h"
#include "libraries/markup/html/selector/tree.h"

namespace zarn::css {
namespace {

using html::Attribute;
using html::AttributeNamespace;
using html::HtmlNode;
using html::Namespace;
using html::Tag;

enum class Outcome : std::uint8_t { FailsLocally, FailsAllSiblings, FailsCompletely };

bool equals(std::string_view a, std::string_view b, bool ignoreCase) {
  return ignoreCase ? equalsIgnoreCase(a, b) : a == b;
}

bool containsText(std::string_view haystack, std::string_view needle, bool ignoreCase) {
  if (!ignoreCase) return haystack.find(needle) != std::string_view::npos;
  if (needle.size() > haystack.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (equalsIgnoreCase(haystack.substr(i, needle.size()), needle)) return true;
  }
  return false;
}

// Whether the whitespace-separated list `list` holds `word`.
bool listContains(std::string_view list, std::string_view word, bool ignoreCase) {
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && isAsciiWhitespace(list[i])) ++i;
    const std::size_t start = i;
    while (i < list.size() && !isAsciiWhitespace(list[i])) ++i;
    if (i > start && equals(list.substr(start, i - start), word, ignoreCase)) return true;
  }
  return false;
}

bool hasWhitespace(std::string_view text) {
  for (char c : text) {
    if (isAsciiWhitespace(c)) return true;
  }
  return false;
}

// Attribute names match ASCII-case-insensitively on HTML elements, and in
// their own case on SVG and MathML elements as the HTML standard says
// (Chromium matches those in any case too). Without
// a namespace prefix only attributes in no namespace count; with "*|" an
// attribute of any namespace with that local name.
bool nameMatches(const Attribute& attribute, const Simple& simple, bool html) {
  if (attribute.ns != AttributeNamespace::None) return simple.anyNamespace && attribute.key == simple.name;
  return html ? equalsIgnoreCase(attribute.key, simple.lowerName) : attribute.key == simple.name;
}

bool valueMatches(const Simple& simple, std::string_view value, bool ignoreCase) {
  const std::string_view wanted = simple.value;
  switch (simple.kind) {
    case SimpleKind::AttributeExists:
      return true;
    case SimpleKind::AttributeEquals:
      return equals(value, wanted, ignoreCase);
    case SimpleKind::AttributeIncludes:
      return !wanted.empty() && !hasWhitespace(wanted) && listContains(value, wanted, ignoreCase);
    case SimpleKind::AttributeDashMatch:
      return equals(value, wanted, ignoreCase) ||
             (value.size() > wanted.size() && value[wanted.size()] == '-' &&
              equals(value.substr(0, wanted.size()), wanted, ignoreCase));
    case SimpleKind::AttributePrefix:
      return !wanted.empty() && value.size() >= wanted.size() &&
             equals(value.substr(0, wanted.size()), wanted, ignoreCase);
    case SimpleKind::AttributeSuffix:
      return !wanted.empty() && value.size() >= wanted.size() &&
             equals(value.substr(value.size() - wanted.size()), wanted, ignoreCase);
    case SimpleKind::AttributeSubstring:
      return !wanted.empty() && containsText(value, wanted, ignoreCase);
    default:
      return false;
  }
}

bool matchAttribute(const Simple& simple, const HtmlNode& element) {
  const bool html = element.ns() == Namespace::Html;
  const bool ignoreCase = simple.ignoreCase || (simple.ignoreCaseOnHtml && html);
  for (const Attribute& attribute : element.attributes()) {
    if (nameMatches(attribute, simple, html) && valueMatches(simple, attribute.value, ignoreCase)) return true;
  }
  return false;
}

// Ids and class names compare ASCII-case-insensitively in quirks mode.
bool matchIdOrClass(const Simple& simple, const HtmlNode& element, bool quirks) {
  const bool id = simple.kind == SimpleKind::Id;
  const std::optional<std::string_view> value = attributeValue(element, id ? "id" : "class");
  if (!value) return false;
  return id ? equals(*value, simple.name, quirks) : listContains(*value, simple.name, quirks);
}

// No element or non-empty text child; a template's contents are not its
// children.
bool isEmpty(const HtmlNode& element) {
  for (const HtmlNode* child = firstChild(element); child != nullptr; child = child->nextSibling()) {
    if (child->IsElement()) return false;
    if ((child->IsText() || child->kind() == html::NodeKind::Raw) && !child->data().empty()) return false;
  }
  return true;
}

bool isRoot(const HtmlNode& element) { return element.parent() != nullptr && element.parent()->IsDocument(); }

bool sameType(const HtmlNode& a, const HtmlNode& b) {
  if (a.tag() != b.tag() || a.ns() != b.ns()) return false;
  // Known tags name their element; other names are compared.
  return a.tag() != Tag::Unknown || a.data() == b.data();
}

// Whether the 1-based position `index` is A*n+B for some n >= 0.
bool nthMatches(std::int64_t a, std::int64_t b, std::int64_t index) {
  if (a == 0) return index == b;
  const std::int64_t distance = index - b;
  return distance % a == 0 && distance / a >= 0;
}

const HtmlNode* firstCandidate(Combinator combinator, const HtmlNode& element, const HtmlNode* stopAt) {
  if (combinator == Combinator::Descendant || combinator == Combinator::Child) {
    const HtmlNode* parent = parentElement(element);
    return parent == stopAt ? nullptr : parent;
  }
  return previousElement(element);
}

}  // namespace

Matcher::Matcher(const Program& program, SiblingCache cache, const HtmlNode* scope, html::DocumentMode mode)
    : program_(program), scope_(scope != nullptr && scope->IsElement() ? scope : nullptr),
      quirks_(mode == html::DocumentMode::Quirks) {
  frames_ = inlineFrames_.data();
  if (program.compoundCount > kInlineFrames) {
    heapFrames_.resize(program.compoundCount);
    frames_ = heapFrames_.data();
  }
  if (cache == SiblingCache::On && program.cacheSlots > 0) cache_.resize(program.cacheSlots * kCacheWays);
}

bool Matcher::Matches(const HtmlNode& element) { return element.IsElement() && matchList(0, element); }

bool Matcher::matchList(int list, const HtmlNode& element) {
  for (const Complex& complex : program_.lists[static_cast<std::size_t>(list)].complexes) {
    if (matchComplex(complex, element)) return true;
  }
  return false;
}

bool Matcher::matchComplex(const Complex& complex, const HtmlNode& element) {
  const std::vector<Compound>& compounds = complex.compounds;
  if (!matchCompound(compounds[0], element)) return false;
  const std::size_t last = compounds.size() - 1;
  if (last == 0) return true;

  // A relative selector lies inside the anchor's parent: climbing to it
  // cannot lead to a match.
  const HtmlNode* stopAt = complex.relative ? anchor_->parent() : nullptr;
  const std::size_t base = top_;
  top_ += last;
  Frame* frames = frames_ + base;
  struct Restore {
    std::size_t& top;
    std::size_t value;
    ~Restore() { top = value; }
  } restore{top_, base};

  // frames[i].candidate is being tried for compound i + 1, compound i having
  // matched.
  std::size_t i = 0;
  frames[0] = {firstCandidate(compounds[0].combinator, element, stopAt)};
  while (true) {
    Frame& frame = frames[i];
    const Combinator combinator = compounds[i].combinator;
    Outcome outcome;
    if (frame.candidate == nullptr) {
      outcome = combinator == Combinator::Descendant || combinator == Combinator::Child
                    ? Outcome::FailsCompletely
                    : Outcome::FailsAllSiblings;
    } else if (matchCompound(compounds[i + 1], *frame.candidate)) {
      if (i + 1 == last) return true;
      const HtmlNode& matched = *frame.candidate;
      ++i;
      frames[i] = {firstCandidate(compounds[i].combinator, matched, stopAt)};
      continue;
    } else if (combinator == Combinator::Descendant) {
      const HtmlNode* parent = parentElement(*frame.candidate);
      frame.candidate = parent == stopAt ? nullptr : parent;
      continue;
    } else if (combinator == Combinator::SubsequentSibling) {
      frame.candidate = previousElement(*frame.candidate);
      continue;
    } else {
      outcome = Outcome::FailsLocally;
    }

    // Frame i has failed with `outcome`; the frames to its right decide
    // whether their next candidate is worth trying.
    while (true) {
      if (i == 0) return false;
      --i;
      Frame& below = frames[i];
      const Combinator belowCombinator = compounds[i].combinator;
      if (belowCombinator == Combinator::Descendant && outcome != Outcome::FailsCompletely) {
        const HtmlNode* parent = parentElement(*below.candidate);
        below.candidate = parent == stopAt ? nullptr : parent;
        break;
      }
      if (belowCombinator == Combinator::SubsequentSibling && outcome == Outcome::FailsLocally) {
        below.candidate = previousElement(*below.candidate);
        break;
      }
      // Child and next-sibling combinators have no other candidate; pass the
      // outcome on.
    }
  }
}

bool Matcher::matchCompound(const Compound& compound, const HtmlNode& element) {
  // Type selectors ignore ASCII case on HTML elements only; SVG and MathML
  // names compare in their own case (foreignObject), as the HTML standard
  // says. Chromium departs from it here and matches them in any case.
  if (!compound.type.empty()) {
    const bool typeMatches = element.ns() == Namespace::Html
                                 ? equalsIgnoreCase(element.data(), compound.lowerType)
                                 : element.data() == compound.type;
    if (!typeMatches) return false;
  }
  for (const Simple& simple : compound.simples) {
    if (!matchSimple(simple, element)) return false;
  }
  return true;
}

bool Matcher::matchSimple(const Simple& simple, const HtmlNode& element) {
  switch (simple.kind) {
    case SimpleKind::Id:
    case SimpleKind::Class:
      return matchIdOrClass(simple, element, quirks_);
    case SimpleKind::AttributeExists:
    case SimpleKind::AttributeEquals:
    case SimpleKind::AttributeIncludes:
    case SimpleKind::AttributeDashMatch:
    case SimpleKind::AttributePrefix:
    case SimpleKind::AttributeSuffix:
    case SimpleKind::AttributeSubstring:
      return matchAttribute(simple, element);
    case SimpleKind::Root:
      return isRoot(element);
    case SimpleKind::Scope:
      // Without an element to search from, the scope is the root element.
      return scope_ != nullptr ? &element == scope_ : isRoot(element);
    case SimpleKind::FirstChild:
      return previousElement(element) == nullptr;
    case SimpleKind::LastChild:
      return nextElement(element) == nullptr;
    case SimpleKind::OnlyChild:
      return previousElement(element) == nullptr && nextElement(element) == nullptr;
    case SimpleKind::Empty:
      return isEmpty(element);
    case SimpleKind::Nothing:
      return false;
    case SimpleKind::Defined:
      return isDefined(element);
    case SimpleKind::AnyLink:
      return isAnyLink(element);
    case SimpleKind::Checked:
      return isChecked(element);
    case SimpleKind::Default:
      return isDefault(element);
    case SimpleKind::Indeterminate:
      return isIndeterminate(element);
    case SimpleKind::Disabled:
      return isDisabled(element);
    case SimpleKind::Enabled:
      return isEnabled(element);
    case SimpleKind::ReadOnly:
      return isReadOnly(element);
    case SimpleKind::ReadWrite:
      return isReadWrite(element);
    case SimpleKind::Required:
      return isRequired(element);
    case SimpleKind::Optional:
      return isOptional(element);
    case SimpleKind::PlaceholderShown:
      return isPlaceholderShown(element);
    case SimpleKind::InRange:
      return isInRange(element);
    case SimpleKind::OutOfRange:
      return isOutOfRange(element);
    case SimpleKind::Valid:
      return isValid(element);
    case SimpleKind::Invalid:
      return isInvalid(element);
    case SimpleKind::Lang:
      if (!defaultLanguageKnown_) {
        defaultLanguage_ = defaultLanguage(*element.document().root());
        defaultLanguageKnown_ = true;
      }
      return matchesLanguage(element, simple.ranges, defaultLanguage_);
    case SimpleKind::Dir:
      return matchesDirection(element, simple.value, directions_);
    case SimpleKind::NthChild:
    case SimpleKind::NthLastChild:
    case SimpleKind::NthOfType:
    case SimpleKind::NthLastOfType:
      return matchNth(simple, element);
    case SimpleKind::Anchor:
      return &element == anchor_;
    case SimpleKind::Is:
      return matchList(simple.list, element);
    case SimpleKind::Not:
      return !matchList(simple.list, element);
    case SimpleKind::Has:
      return matchHas(simple, element);
  }
  return false;
}

Matcher::CacheEntry* Matcher::cacheEntry(const Simple& simple, const HtmlNode& element, bool ofType) {
  if (cache_.empty() || element.parent() == nullptr) return nullptr;
  auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(element.parent()) >> 4);
  if (ofType) {
    const std::string_view name = element.data();
    key ^= static_cast<std::uint64_t>(element.tag()) * 131 + name.size() * 31 +
           (name.empty() ? 0 : static_cast<unsigned char>(name[0]));
  }
  const std::size_t way = (key * 0x9E3779B97F4A7C15ull) >> 58;
  return &cache_[static_cast<std::size_t>(simple.cacheSlot) * kCacheWays + way];
}

// The element's position among the siblings that count (all elements, the
// elements of its type, or those matching "of S"), from the front or the
// back. Positions found are remembered per parent: the walk towards the
// end the position is counted from also walks the other way, and whichever
// first meets the remembered sibling takes its position from it. So a query
// that asks for the siblings of a long list one after the other, in either
// order, counts each gap once instead of from the end each time.
bool Matcher::matchNth(const Simple& simple, const HtmlNode& element) {
  const bool ofType = simple.kind == SimpleKind::NthOfType || simple.kind == SimpleKind::NthLastOfType;
  const bool fromBack = simple.kind == SimpleKind::NthLastChild || simple.kind == SimpleKind::NthLastOfType;
  if (simple.a <= 0 && simple.b < 1) return false;
  if (simple.list >= 0 && !matchList(simple.list, element)) return false;
  // With A <= 0 no position beyond B matches, so counting can stop there.
  const std::int64_t limit = simple.a <= 0 ? simple.b : std::numeric_limits<std::int64_t>::max();
  const auto counts = [&](const HtmlNode& sibling) {
    return ofType ? sameType(sibling, element) : simple.list < 0 || matchList(simple.list, sibling);
  };
  const auto towards = [fromBack](const HtmlNode& node) {
    return fromBack ? nextElement(node) : previousElement(node);
  };
  const auto away = [fromBack](const HtmlNode& node) {
    return fromBack ? previousElement(node) : nextElement(node);
  };

  CacheEntry* entry = cacheEntry(simple, element, ofType);
  const HtmlNode* remembered = entry != nullptr && entry->element != nullptr &&
                                       entry->parent == element.parent() &&
                                       (!ofType || sameType(*entry->element, element))
                                   ? entry->element
                                   : nullptr;
  // Counting siblings met on each side, the element itself not included.
  std::int64_t before = 0;
  std::int64_t after = 0;
  const HtmlNode* back = towards(element);
  const HtmlNode* ahead = remembered != nullptr ? away(element) : nullptr;
  std::int64_t index = 0;
  while (true) {
    if (back == nullptr) {
      index = before + 1;
      break;
    }
    if (back == remembered) {
      index = before + 1 + entry->index;
      break;
    }
    if (counts(*back) && ++before >= limit) return false;
    back = towards(*back);
    if (ahead != nullptr) {
      if (ahead == remembered) {
        index = entry->index - after - 1;
        break;
      }
      if (counts(*ahead)) ++after;
      ahead = away(*ahead);
    }
  }
  if (entry != nullptr) *entry = {element.parent(), &element, index};
  return nthMatches(simple.a, simple.b, index);
}

bool Matcher::matchHas(const Simple& simple, const HtmlNode& element) {
  const HtmlNode* saved = anchor_;
  anchor_ = &element;
  bool found = false;
  for (const Complex& complex : program_.lists[static_cast<std::size_t>(simple.list)].complexes) {
    if (anyRelativeMatch(complex, element)) {
      found = true;
      break;
    }
  }
  anchor_ = saved;
  return found;
}

bool Matcher::anyRelativeMatch(const Complex& complex, const HtmlNode& anchor) {
  switch (complex.scope) {
    case HasScope::Descendants:
      return matchInSubtree(complex, anchor, false, complex.depthLimit);
    case HasScope::NextSibling: {
      const HtmlNode* next = nextElement(anchor);
      return next != nullptr && matchComplex(complex, *next);
    }
    case HasScope::FollowingSiblings:
      for (const HtmlNode* sibling = nextElement(anchor); sibling != nullptr;
           sibling = nextElement(*sibling)) {
        if (matchComplex(complex, *sibling)) return true;
      }
      return false;
    case HasScope::FollowingSubtrees:
      for (const HtmlNode* sibling = nextElement(anchor); sibling != nullptr;
           sibling = nextElement(*sibling)) {
        if (matchInSubtree(complex, *sibling, true, 0)) return true;
      }
      return false;
  }
  return false;
}

// Tests the elements of the subtree of `top` in document order, down to
// `depthLimit` levels below it (0: all).
bool Matcher::matchInSubtree(const Complex& complex, const HtmlNode& top, bool includeTop,
                             std::size_t depthLimit) {
  if (includeTop && matchComplex(complex, top)) return true;
  const HtmlNode* node = firstChild(top);
  std::size_t depth = 1;
  while (node != nullptr) {
    if (node->IsElement() && matchComplex(complex, *node)) return true;
    if (firstChild(*node) != nullptr && (depthLimit == 0 || depth < depthLimit)) {
      node = node->firstChild();
      ++depth;
      continue;
    }
    while (node->nextSibling() == nullptr) {
      node = node->parent();
      --depth;
      if (node == &top) return false;
    }
    node = node->nextSibling();
  }
  return false;
}

}  // namespace zarn::css

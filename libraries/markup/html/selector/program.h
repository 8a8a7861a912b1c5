// The compiled form of a selector, shared by the compiler and the matcher.
// Not part of the unit's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/utilities/error/error.h"

namespace zarn::css {

// Deepest nesting of selector lists inside :not(), :is(), :where(), :has()
// and :nth-*(... of S). Compiling and matching recurse once per level, so
// this bound is also the bound of their recursion.
inline constexpr int kMaxNesting = 32;

enum class Combinator : std::uint8_t { Descendant, Child, NextSibling, SubsequentSibling };

enum class SimpleKind : std::uint8_t {
  // Cheap attribute tests first; the compiler orders a compound's simple
  // selectors by kind so that cheap tests reject candidates early.
  Id,
  Class,
  AttributeExists,
  AttributeEquals,
  AttributeIncludes,   // ~=
  AttributeDashMatch,  // |=
  AttributePrefix,     // ^=
  AttributeSuffix,     // $=
  AttributeSubstring,  // *=
  Root,
  Scope,
  FirstChild,
  LastChild,
  OnlyChild,
  Empty,
  // Never true on a page as loaded: :visited, :hover, :focus and the like,
  // a namespace no element has, and a pseudo-element's subject.
  Nothing,
  Defined,
  AnyLink,
  Checked,
  Default,
  Indeterminate,
  Disabled,
  Enabled,
  ReadOnly,
  ReadWrite,
  Required,
  Optional,
  PlaceholderShown,
  InRange,
  OutOfRange,
  Valid,
  Invalid,
  Lang,
  Dir,
  NthChild,
  NthLastChild,
  NthOfType,
  NthLastOfType,
  // The anchor of a relative selector: the element :has() is tested on.
  Anchor,
  Is,  // also :where()
  Not,
  Has,
};

struct Simple {
  SimpleKind kind = SimpleKind::Id;
  // Attribute values compared ASCII-case-insensitively (the `i` flag).
  bool ignoreCase = false;
  // Without a flag, the values of some attributes compare
  // ASCII-case-insensitively on HTML elements (htmlCaseInsensitive).
  bool ignoreCaseOnHtml = false;
  // [*|name]: the attribute in any namespace, not only in none.
  bool anyNamespace = false;
  // Id, class, or attribute name as written.
  std::string name;
  // The attribute name in lower case, compared with HTML elements.
  std::string lowerName;
  // The attribute value; for :dir() "ltr" or "rtl" (another direction
  // matches nothing).
  std::string value;
  // The language ranges of :lang().
  std::vector<std::string> ranges;
  // An+B of the :nth-* pseudo-classes.
  std::int64_t a = 0;
  std::int64_t b = 0;
  // Index into Program::lists: the argument of :is/:not/:has and the "of S"
  // of :nth-child/:nth-last-child; -1 when there is none.
  int list = -1;
  // Slot of the sibling-index cache of an :nth-* pseudo-class.
  int cacheSlot = -1;
};

struct Compound {
  // Type selector; empty for the universal selector or none.
  std::string type;
  std::string lowerType;
  std::vector<Simple> simples;
  // How this compound relates to the next one to its left.
  Combinator combinator = Combinator::Descendant;
};

// Where :has() looks for elements that may match a relative selector.
enum class HasScope : std::uint8_t { Descendants, NextSibling, FollowingSiblings, FollowingSubtrees };

struct Complex {
  // Right to left: compounds[0] is the subject, the last one the leftmost.
  // A relative selector ends with a compound holding only the Anchor.
  std::vector<Compound> compounds;
  bool relative = false;
  HasScope scope = HasScope::Descendants;
  // For Descendants scope: the greatest depth below the anchor a match can
  // lie at, when the selector uses child combinators only; 0 for no limit.
  std::size_t depthLimit = 0;
};

struct SelectorList {
  std::vector<Complex> complexes;
};

struct Program {
  // lists[0] is the whole selector.
  std::vector<SelectorList> lists;
  // Compounds of all lists together: the most backtracking frames a match
  // can hold at once.
  std::size_t compoundCount = 0;
  std::size_t cacheSlots = 0;
};

enum class GroupMode : std::uint8_t { AllowGroup, SingleSelector };

Result<Program> CompileProgram(std::string_view text, GroupMode mode);

}  // namespace zarn::css

// Selector compiler: a hand-written parser over the selector text that
// builds the Program. It recurses only into the argument lists of
// functional pseudo-classes, at most kMaxNesting levels deep.
#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "libraries/markup/html/selector/program.h"
#include "libraries/markup/html/selector/scanner.h"

namespace zarn::css {
namespace {

// A row of the two look-up tables, for names written without and with an argument. Several names
// may share a kind.
struct PseudoClass {
  std::string_view name;
  SimpleKind kind;
};

// Names are in lower case because parsePseudo lowers the written name before comparing.
// "only-of-type" is absent: it needs two simples, which one row cannot express, so parsePseudo
// handles it before searching here.
constexpr PseudoClass kPseudoClasses[] = {
    {"root", SimpleKind::Root},
    {"first-child", SimpleKind::FirstChild},
    {"last-child", SimpleKind::LastChild},
    {"only-child", SimpleKind::OnlyChild},
    {"first-of-type", SimpleKind::NthOfType},
    {"last-of-type", SimpleKind::NthLastOfType},
    {"empty", SimpleKind::Empty},
    {"scope", SimpleKind::Scope},
    {"defined", SimpleKind::Defined},
    {"link", SimpleKind::AnyLink},  // no link counts as visited
    {"any-link", SimpleKind::AnyLink},
    {"checked", SimpleKind::Checked},
    {"default", SimpleKind::Default},
    {"indeterminate", SimpleKind::Indeterminate},
    {"disabled", SimpleKind::Disabled},
    {"enabled", SimpleKind::Enabled},
    {"read-only", SimpleKind::ReadOnly},
    {"read-write", SimpleKind::ReadWrite},
    {"required", SimpleKind::Required},
    {"optional", SimpleKind::Optional},
    {"placeholder-shown", SimpleKind::PlaceholderShown},
    {"in-range", SimpleKind::InRange},
    {"out-of-range", SimpleKind::OutOfRange},
    {"valid", SimpleKind::Valid},
    {"invalid", SimpleKind::Invalid},
    // States that need a user, a focus, a URL fragment or a running page:
    // none holds on a page as loaded.
    {"visited", SimpleKind::Nothing},
    {"hover", SimpleKind::Nothing},
    {"active", SimpleKind::Nothing},
    {"focus", SimpleKind::Nothing},
    {"focus-visible", SimpleKind::Nothing},
    {"focus-within", SimpleKind::Nothing},
    {"target", SimpleKind::Nothing},
    {"user-valid", SimpleKind::Nothing},
    {"user-invalid", SimpleKind::Nothing},
    {"autofill", SimpleKind::Nothing},
    {"popover-open", SimpleKind::Nothing},
    {"modal", SimpleKind::Nothing},
    {"fullscreen", SimpleKind::Nothing},
};

// Pseudo-elements: a selector with one matches no element.
constexpr std::string_view kPseudoElements[] = {
    "before", "after", "first-line", "first-letter", "marker", "placeholder", "selection", "backdrop",
    "file-selector-button", "cue", "grammar-error", "spelling-error", "target-text", "details-content",
    "checkmark", "picker-icon", "column", "scroll-marker", "scroll-marker-group"};
// "cue" is in this list and in the one above because it is accepted both with and without an
// argument.
constexpr std::string_view kFunctionalPseudoElements[] = {"part", "slotted", "highlight", "cue", "picker"};

// Attributes whose values compare ASCII-case-insensitively on HTML
// elements when the selector gives no flag.
constexpr std::string_view kCaseInsensitiveAttributes[] = {
    "accept", "accept-charset", "align", "alink", "axis", "bgcolor", "charset", "checked", "clear",
    "codetype", "color", "compact", "declare", "defer", "dir", "direction", "disabled", "enctype",
    "face", "frame", "hreflang", "http-equiv", "lang", "language", "link", "media", "method",
    "multiple", "nohref", "noresize", "noshade", "nowrap", "readonly", "rel", "rev", "rules",
    "scope", "scrolling", "selected", "shape", "target", "text", "type", "valign", "valuetype",
    "vlink"};

// Compares exactly, so callers pass a word that is already in lower case.
template <std::size_t N>
bool contains(const std::string_view (&words)[N], std::string_view word) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

constexpr PseudoClass kFunctionalPseudoClasses[] = {
    {"not", SimpleKind::Not},
    {"is", SimpleKind::Is},
    {"where", SimpleKind::Is},
    {"has", SimpleKind::Has},
    {"nth-child", SimpleKind::NthChild},
    {"nth-last-child", SimpleKind::NthLastChild},
    {"nth-of-type", SimpleKind::NthOfType},
    {"nth-last-of-type", SimpleKind::NthLastOfType},
    {"lang", SimpleKind::Lang},
    {"dir", SimpleKind::Dir},
};

// Pseudo-elements that may also be written with one colon.
constexpr std::string_view kLegacyPseudoElements[] = {"before", "after", "first-line", "first-letter"};

// How a list ends and what its selectors are. A forgiving list (:is,
// :where) drops the selectors that fail to parse instead of failing.
enum class ListKind : std::uint8_t { Top, Nested, Forgiving, Relative };

// Also serves as a marker: parseForgiving compares the message of an error with this text to tell
// the depth limit from a syntax error.
constexpr std::string_view kNestedTooDeeply = "selector nested too deeply";

// Holds the state of one compilation and is good for a single Run(), which moves the program or
// the error out. The parse methods share the scanner's position and return false once error_ is
// set, so callers just pass the false on. parseForgiving is the one place that clears an error and
// carries on.
class Compiler : private Scanner {
 public:
  Compiler(std::string_view text, GroupMode mode) : Scanner(text), mode_(mode) {}

  Result<Program> Run() {
    skipWhitespace();
    if (atEnd()) return Fail("empty selector");
    if (!parseList(ListKind::Top, 0)) return std::unexpected(std::move(*error_));
    return std::move(program_);
  }

 private:
  // --- Errors -----------------------------------------------------------

  bool fail(std::string message) {
    // The first error wins, so a precise message from deep in the grammar is not replaced by a
    // later, vaguer one.
    if (!error_) error_ = Error(std::move(message));
    return false;
  }

  // Reads the current position, so the message has to be built before anything moves pos_.
  std::string position() const { return " at position " + std::to_string(pos_); }

  bool unexpected() {
    if (atEnd()) return fail("unexpected end of selector" + position());
    return fail("unexpected token '" + std::string(currentCharacter()) + "'" + position());
  }

  bool expect(char c) {
    // The atEnd() test keeps the value that peek() gives at the end of the text from being taken
    // for a real character; the same pairing recurs throughout the parser.
    if (peek() == c && !atEnd()) {
      ++pos_;
      return true;
    }
    if (atEnd()) return fail(std::string("expected '") + c + "'" + position());
    return fail(std::string("expected '") + c + "' instead of '" + std::string(currentCharacter()) + "'" +
                position());
  }

  // --- Grammar ----------------------------------------------------------

  // Parses a comma-separated list into a new entry of program_.lists and
  // stores its index in `index`. A nested list ends before its ')'.
  bool parseList(ListKind kind, int depth, int* index = nullptr) {
    // Kept as an index because parsing a nested list appends to program_.lists and may move its
    // entries, which would leave a reference dangling. The entry is made before its contents are
    // parsed, so the top list is always number 0 and an outer list comes before the lists inside
    // it.
    const int list = static_cast<int>(program_.lists.size());
    program_.lists.emplace_back();
    if (index != nullptr) *index = list;
    while (true) {
      skipWhitespace();
      Complex complex;
      if (kind == ListKind::Forgiving) {
        if (!parseForgiving(depth, complex)) return false;
      } else if (!parseComplex(kind, depth, complex)) {
        return false;
      }
      // A selector dropped by parseForgiving, or an empty one, arrives here without compounds. A
      // forgiving list may therefore end up with no selectors at all, as for ":is()", and still
      // compile.
      if (!complex.compounds.empty()) program_.lists[list].complexes.push_back(std::move(complex));
      skipWhitespace();
      if (peek() == ',' && !atEnd()) {
        // Applies to the top list alone: in SingleSelector mode "a, b" fails, while ":is(a, b)" is
        // still one selector.
        if (kind == ListKind::Top && mode_ == GroupMode::SingleSelector) {
          return fail("selector group not allowed, found ','" + position());
        }
        ++pos_;
        continue;
      }
      // The top list has to use up the whole text, so "a)" fails at the ')'. A nested list returns
      // at whatever stopped it, and parsePseudo then demands the ')'.
      if (kind == ListKind::Top && !atEnd()) return unexpected();
      return true;
    }
  }

  // One selector of a forgiving list; on a syntax error `out` stays empty
  // and the position moves on to the ',' or ')' that ends the selector.
  bool parseForgiving(int depth, Complex& out) {
    // Snapshot of what a failed attempt may change, taken so that the selector can be undone as if
    // it had never been read.
    const std::size_t start = pos_;
    const std::size_t lists = program_.lists.size();
    const std::size_t compounds = program_.compoundCount;
    const int insideHas = insideHas_;
    if (peek() == ',' || peek() == ')' || atEnd()) return true;  // an empty selector
    if (parseComplex(ListKind::Nested, depth, out)) {
      skipWhitespace();
      // A selector that parses but is followed by something else counts as failed too. The call to
      // unexpected() then makes sure that error_ holds a value for the test below.
      if ((peek() == ',' || peek() == ')') && !atEnd()) return true;
      unexpected();
    }
    // The depth limit is not forgiven: it fails the whole compilation, however many forgiving
    // lists surround it.
    if (error_->message == kNestedTooDeeply) return false;
    error_.reset();
    // A failure inside :has() skips the decrement in parsePseudo. Without this line the second
    // selector of ":is(:has(!), :has(a))" would be refused as a nested :has().
    insideHas_ = insideHas;
    pseudoElement_ = false;
    out = Complex();
    // Removes lists that the failed selector had already added, so that no unused entries remain
    // and later indexes stay dense. Cache slots are not taken back, so their numbers may have
    // gaps.
    program_.lists.resize(lists);
    program_.compoundCount = compounds;
    // Skipping restarts at the selector's first character, because the failed parse may have
    // stopped inside brackets or a string, where the nesting level is no longer known.
    pos_ = start;
    skipToListEnd();
    return true;
  }

  // Skips to the next ',' or ')' outside brackets, parentheses and strings.
  void skipToListEnd() {
    // Counts '(' and '[' together without checking that the closing kinds match; this is enough to
    // find the end of text that is being thrown away.
    int open = 0;
    while (!atEnd()) {
      const char c = peek();
      if (c == '\\') {
        // Steps over the escaped character as well, so an escaped ',' or ')' does not end the
        // selector. A backslash at the very end moves by one and stays within the text.
        pos_ += has(1) ? 2 : 1;
        continue;
      }
      if (c == '"' || c == '\'') {
        // An unterminated string is taken to stop at the line break, and skipping goes on from
        // there.
        if (!consumeString()) {
          while (!atEnd() && peek() != '\n' && peek() != '\r' && peek() != '\f') ++pos_;
        }
        continue;
      }
      if (open == 0 && (c == ',' || c == ')')) return;
      if (c == '(' || c == '[') ++open;
      // With nothing open, a stray ']' is passed over and the count stays at zero.
      if ((c == ')' || c == ']') && open > 0) --open;
      ++pos_;
    }
  }

  // Tells whitespace that acts as a descendant combinator from whitespace that merely precedes a
  // ',', a ')' or the end.
  bool startsCompound() const {
    const char c = peek();
    return !atEnd() &&
           (c == '*' || c == '|' || c == '#' || c == '.' || c == '[' || c == ':' || identStartsAt(pos_));
  }

  static std::optional<Combinator> combinatorOf(char c) {
    switch (c) {
      case '>':
        return Combinator::Child;
      case '+':
        return Combinator::NextSibling;
      case '~':
        return Combinator::SubsequentSibling;
      default:
        return std::nullopt;
    }
  }

  // Parses compounds left to right and stores them in `out` right to left, each with the
  // combinator that joins it to the compound on its left. "a > b c" becomes c (Descendant), b
  // (Child), a. Nothing is written to `out` until the whole selector has parsed.
  bool parseComplex(ListKind kind, int depth, Complex& out) {
    Combinator leading = Combinator::Descendant;
    if (kind == ListKind::Relative) {
      // Only a selector of :has() may begin with a combinator; without one it is a descendant of
      // the element tested.
      if (auto combinator = combinatorOf(peek()); combinator && !atEnd()) {
        leading = *combinator;
        ++pos_;
        skipWhitespace();
      }
    }
    // Left to right as written; combinators[i] joins compounds i and i+1.
    std::vector<Compound> compounds(1);
    std::vector<Combinator> combinators;
    // Clearing the flag in a nested selector loses nothing of the outer one: parsePseudo refuses a
    // pseudo-class after a pseudo-element before reading its arguments, so the flag is still false
    // here.
    pseudoElement_ = false;
    if (!parseCompound(depth, compounds.back())) return false;
    while (true) {
      const std::size_t end = pos_;
      const bool spaced = skipWhitespace();
      // Rejects "a::before > b" and "a::before b", while trailing whitespace, a ',' or a stray
      // token is left to the caller.
      if (pseudoElement_ && !atEnd() && (combinatorOf(peek()) || (spaced && startsCompound()))) {
        // Nothing may follow a pseudo-element's compound.
        pos_ = end;
        skipWhitespace();
        return unexpected();
      }
      // An explicit combinator takes precedence over the whitespace around it, so "a > b" yields
      // one Child and no Descendant.
      std::optional<Combinator> combinator = atEnd() ? std::nullopt : combinatorOf(peek());
      if (combinator) {
        ++pos_;
        skipWhitespace();
      } else if (spaced && startsCompound()) {
        combinator = Combinator::Descendant;
      } else {
        break;
      }
      combinators.push_back(*combinator);
      compounds.emplace_back();
      if (!parseCompound(depth, compounds.back())) return false;
    }

    const std::size_t count = compounds.size();
    out.compounds.reserve(count + 1);
    // The index is unsigned, so it is tested before the decrement and the loop ends after i = 0.
    // The leftmost compound has no left neighbour and keeps its default combinator.
    for (std::size_t i = count; i-- > 0;) {
      out.compounds.push_back(std::move(compounds[i]));
      if (i > 0) out.compounds.back().combinator = combinators[i - 1];
    }
    if (kind == ListKind::Relative) {
      // At this point back() is the leftmost compound. Its combinator links it to the anchor,
      // which stands for the element that :has() is tested on: ":has(> a b)" is stored as b
      // (Descendant), a (Child), Anchor.
      out.compounds.back().combinator = leading;
      Compound anchor;
      anchor.simples.push_back(Simple{.kind = SimpleKind::Anchor});
      out.compounds.push_back(std::move(anchor));
      setScope(leading, combinators, out);
    }
    program_.compoundCount += out.compounds.size();
    return true;
  }

  // Derives from the combinators where the rightmost compound can lie relative to the anchor.
  // `rest` holds the combinators after the leading one, in written order.
  static void setScope(Combinator leading, const std::vector<Combinator>& rest, Complex& out) {
    out.relative = true;
    const bool descends = std::any_of(rest.begin(), rest.end(), [](Combinator c) {
      return c == Combinator::Descendant || c == Combinator::Child;
    });
    if (leading == Combinator::Descendant || leading == Combinator::Child) {
      out.scope = HasScope::Descendants;
      // With Child combinators alone the depth is exact: "> a" gives 1 because all_of holds for an
      // empty `rest`, and "> a > b" gives 2. Any other combinator, as in "> a b", sets 0.
      const bool childOnly =
          leading == Combinator::Child &&
          std::all_of(rest.begin(), rest.end(), [](Combinator c) { return c == Combinator::Child; });
      out.depthLimit = childOnly ? rest.size() + 1 : 0;
    } else if (descends) {
      out.scope = HasScope::FollowingSubtrees;
    } else if (leading == Combinator::NextSibling && rest.empty()) {
      out.scope = HasScope::NextSibling;
    } else {
      out.scope = HasScope::FollowingSiblings;
    }
  }

  // A namespace prefix and '|' before a name: '*' for any namespace, none
  // for elements in no namespace. No prefix is declared, so another prefix
  // is an error. Returns false after an error.
  enum class Prefix : std::uint8_t { Absent, Any, None };
  bool parsePrefix(Prefix& prefix) {
    prefix = Prefix::Absent;
    // A '|' directly before '=' is the dash-match operator, so "[lang|=en]" is read as an
    // attribute name and not as a prefix.
    const auto barAt = [&](std::size_t at) {
      return at < text_.size() && text_[at] == '|' && !(at + 1 < text_.size() && text_[at + 1] == '=');
    };
    // A '*' without a '|' after it is left in place for parseCompound, which reads it as the
    // universal selector.
    if (peek() == '*' && !atEnd() && barAt(pos_ + 1)) {
      prefix = Prefix::Any;
      pos_ += 2;
    } else if (barAt(pos_)) {
      prefix = Prefix::None;
      ++pos_;
    } else if (identStartsAt(pos_)) {
      // Looks ahead past the name and then returns to its start, because without a '|' behind it
      // the name is the type or attribute that the caller will read.
      const std::size_t start = pos_;
      const std::string name = consumeIdent();
      const bool prefixed = barAt(pos_);
      pos_ = start;
      if (prefixed) return fail("unknown namespace prefix '" + name + "'" + " at position " + std::to_string(start));
    }
    return true;
  }

  // Reads an optional type or '*', then any run of ids, classes, attributes and pseudos.
  // Whitespace ends the compound, so parseComplex can decide what it means.
  bool parseCompound(int depth, Compound& out) {
    const std::size_t start = pos_;
    Prefix prefix = Prefix::Absent;
    if (!parsePrefix(prefix)) return false;
    if (peek() == '*' && !atEnd()) {
      ++pos_;
    } else if (identStartsAt(pos_)) {
      out.type = consumeIdent();
      out.lowerType = lowerAscii(out.type);
    } else if (prefix != Prefix::Absent) {
      return fail("expected name after '|'" + position());
    }
    // Every element of a page is in the HTML, SVG or MathML namespace.
    if (prefix == Prefix::None) out.simples.push_back(Simple{.kind = SimpleKind::Nothing});
    while (!atEnd()) {
      const char c = peek();
      bool ok = true;
      // A ':' is let through because parsePseudo refuses it with a message of its own.
      if (pseudoElement_ && (c == '#' || c == '.' || c == '[')) return unexpected();
      if (c == '#' || c == '.') {
        ++pos_;
        if (!identStartsAt(pos_)) return fail(std::string("expected name after '") + c + "'" + position());
        Simple simple{.kind = c == '#' ? SimpleKind::Id : SimpleKind::Class};
        simple.name = consumeIdent();
        out.simples.push_back(std::move(simple));
      } else if (c == '[') {
        ok = parseAttribute(out);
      } else if (c == ':') {
        ok = parsePseudo(depth, out);
      } else {
        break;
      }
      if (!ok) return false;
    }
    // An unmoved position means that nothing was there, as after the combinator in "a >". Testing
    // `out` instead would wrongly reject "*", which adds no simple.
    if (pos_ == start) return unexpected();
    // Puts the simples in the order of the SimpleKind enumerators and keeps the written order
    // within a kind. Reordering that enumeration therefore changes the order stored here.
    std::stable_sort(out.simples.begin(), out.simples.end(),
                     [](const Simple& a, const Simple& b) { return a.kind < b.kind; });
    return true;
  }

  // Starts on the '[' and ends after the ']'. The simple begins as an existence test and changes
  // kind when an operator is found.
  bool parseAttribute(Compound& out) {
    ++pos_;
    skipWhitespace();
    Prefix prefix = Prefix::Absent;
    if (!parsePrefix(prefix)) return false;
    if (!identStartsAt(pos_)) return fail("expected attribute name" + position());
    Simple simple{.kind = SimpleKind::AttributeExists};
    // Only "*|" is recorded, so "[|name]" compiles to the same simple as "[name]".
    simple.anyNamespace = prefix == Prefix::Any;
    simple.name = consumeIdent();
    simple.lowerName = lowerAscii(simple.name);
    // The default for a selector without a flag; an explicit "i" or "s" clears it further down.
    simple.ignoreCaseOnHtml = contains(kCaseInsensitiveAttributes, simple.lowerName);
    skipWhitespace();
    if (peek() == ']' && !atEnd()) {
      ++pos_;
      out.simples.push_back(std::move(simple));
      return true;
    }
    // An unknown operator such as "!=" leaves the position here, and that is how the check after
    // the switch detects it.
    const std::size_t operatorStart = pos_;
    if (peek() == '=') {
      simple.kind = SimpleKind::AttributeEquals;
      ++pos_;
    } else if (peek(1) == '=' && has(1)) {
      switch (peek()) {
        case '~':
          simple.kind = SimpleKind::AttributeIncludes;
          break;
        case '|':
          simple.kind = SimpleKind::AttributeDashMatch;
          break;
        case '^':
          simple.kind = SimpleKind::AttributePrefix;
          break;
        case '$':
          simple.kind = SimpleKind::AttributeSuffix;
          break;
        case '*':
          simple.kind = SimpleKind::AttributeSubstring;
          break;
        default:
          break;
      }
      if (simple.kind != SimpleKind::AttributeExists) pos_ += 2;
    }
    if (pos_ == operatorStart) {
      if (atEnd()) return fail("expected ']'" + position());
      return fail("invalid attribute operator '" + std::string(currentCharacter()) + "'" + position());
    }
    skipWhitespace();
    // A quoted value may be any string, even an empty one, whereas an unquoted value has to be an
    // identifier.
    if ((peek() == '"' || peek() == '\'') && !atEnd()) {
      const std::size_t stringStart = pos_;
      std::optional<std::string> value = consumeString();
      if (!value) return fail("unterminated string at position " + std::to_string(stringStart));
      simple.value = std::move(*value);
    } else if (identStartsAt(pos_)) {
      simple.value = consumeIdent();
    } else if (atEnd()) {
      return fail("expected attribute value" + position());
    } else {
      return fail("expected attribute value instead of '" + std::string(currentCharacter()) + "'" +
                  position());
    }
    skipWhitespace();
    if (identStartsAt(pos_)) {
      const std::size_t flagStart = pos_;
      const std::string flag = lowerAscii(consumeIdent());
      if (flag != "i" && flag != "s") {
        return fail("invalid attribute flag '" + flag + "' at position " + std::to_string(flagStart));
      }
      simple.ignoreCase = flag == "i";
      // An explicit flag overrides the per-attribute default, so "[type=a s]" compares
      // case-sensitively on HTML elements too.
      simple.ignoreCaseOnHtml = false;
      skipWhitespace();
    }
    if (!expect(']')) return false;
    out.simples.push_back(std::move(simple));
    return true;
  }

  // Starts on the first ':' and handles both pseudo-classes and pseudo-elements. The name is
  // lowered before any look-up, so ":HOVER" and ":hover" are the same.
  bool parsePseudo(int depth, Compound& out) {
    const std::size_t start = pos_;
    ++pos_;
    const bool element = peek() == ':' && !atEnd();
    if (element) ++pos_;
    if (!identStartsAt(pos_)) {
      return fail(std::string(element ? "expected pseudo-element name" : "expected pseudo-class name") +
                  position());
    }
    const std::string name = lowerAscii(consumeIdent());
    const std::string atStart = " at position " + std::to_string(start);
    const bool functional = peek() == '(' && !atEnd();
    // The legacy names are pseudo-elements with a single colon as long as no '(' follows;
    // ":before(" goes on to the functional look-up and fails there as an unknown pseudo-class.
    if (element || (!functional && contains(kLegacyPseudoElements, name))) {
      return parsePseudoElement(depth, name, functional, start, out);
    }
    if (pseudoElement_) {
      return fail("unexpected pseudo-class ':" + name + "' after a pseudo-element" + atStart);
    }
    if (!functional) {
      if (name == "only-of-type") {
        // The first and the last of its type at once.
        for (SimpleKind kind : {SimpleKind::NthOfType, SimpleKind::NthLastOfType}) {
          // Two simples in one compound must both hold, which leaves just an element that is first
          // and last of its type. Each takes its own cache slot.
          out.simples.push_back(
              Simple{.kind = kind, .b = 1, .cacheSlot = static_cast<int>(program_.cacheSlots++)});
        }
        return true;
      }
      for (const PseudoClass& pseudo : kPseudoClasses) {
        if (pseudo.name != name) continue;
        Simple simple{.kind = pseudo.kind};
        // These kinds are shared with :nth-of-type() and :nth-last-of-type(), so the plain names
        // must supply the position themselves: b = 1 is the first element from the respective end.
        if (pseudo.kind == SimpleKind::NthOfType || pseudo.kind == SimpleKind::NthLastOfType) {
          simple.b = 1;
          simple.cacheSlot = static_cast<int>(program_.cacheSlots++);
        }
        out.simples.push_back(std::move(simple));
        return true;
      }
      return fail("unknown pseudo-class ':" + name + "'" + atStart);
    }
    const PseudoClass* pseudo = nullptr;
    for (const PseudoClass& candidate : kFunctionalPseudoClasses) {
      if (candidate.name == name) pseudo = &candidate;
    }
    if (pseudo == nullptr) return fail("unknown pseudo-class ':" + name + "()'" + atStart);
    ++pos_;
    Simple simple{.kind = pseudo->kind};
    switch (pseudo->kind) {
      case SimpleKind::Not:
        if (!parseArgumentList(ListKind::Nested, depth, simple)) return false;
        break;
      case SimpleKind::Is:
        if (!parseArgumentList(ListKind::Forgiving, depth, simple)) return false;
        break;
      case SimpleKind::Has:
        // The count also covers lists in between, so ":has(:not(:has(a)))" fails. In
        // ":has(:is(:has(a)))" the same error is raised inside a forgiving list, which drops the
        // inner selector and compiles.
        if (insideHas_ > 0) return fail(":has() cannot be nested" + atStart);
        ++insideHas_;
        if (!parseArgumentList(ListKind::Relative, depth, simple)) return false;
        --insideHas_;
        break;
      case SimpleKind::Lang:
        if (!parseLanguageRanges(simple)) return false;
        break;
      case SimpleKind::Dir:
        skipWhitespace();
        if (!identStartsAt(pos_)) return fail("expected direction" + position());
        // Any identifier is accepted and stored in lower case; its value is not checked here.
        simple.value = lowerAscii(consumeIdent());
        skipWhitespace();
        break;
      default:
        // The kinds left over from the table are the four nth ones.
        if (!parseNth(depth, simple)) return false;
        break;
    }
    // The argument parsers stop before the ')', so it is checked here once for all of them.
    if (!expect(')')) return false;
    out.simples.push_back(std::move(simple));
    return true;
  }

  // After the name of a pseudo-element (and its '(' when `functional`).
  // It is valid only at the end of a selector outside nested lists, and
  // makes the selector match nothing.
  bool parsePseudoElement(int depth, const std::string& name, bool functional, std::size_t start,
                          Compound& out) {
    const std::string written(text_.substr(start, pos_ - start));
    const std::string atStart = " at position " + std::to_string(start);
    // The "-webkit-" prefix admits any such name, but only without an argument.
    const bool known = functional ? contains(kFunctionalPseudoElements, name)
                                  : contains(kPseudoElements, name) || name.starts_with("-webkit-");
    if (!known) return fail("unknown pseudo-element '" + written + (functional ? "()" : "") + "'" + atStart);
    // In a nested list this is an error of that list's selector: ":not(::before)" fails as a
    // whole, while ":is(::before, a)" just loses its first selector.
    if (depth > 0 || pseudoElement_) return fail("pseudo-element '" + written + "' not allowed here" + atStart);
    if (functional) {
      // The argument names parts or highlights, or selects inside a shadow
      // tree, which a page has none of: only its syntax is checked.
      ++pos_;
      skipWhitespace();
      if (peek() == ')' || atEnd()) return unexpected();
      skipToListEnd();
      // skipToListEnd() also stops at commas, so it is repeated until the argument's ')' or the
      // end of the text.
      while (peek() == ',' && !atEnd()) {
        ++pos_;
        skipToListEnd();
      }
      if (!expect(')')) return false;
    }
    // The flag restricts what may follow, and the Nothing simple keeps the compound from matching
    // any element.
    pseudoElement_ = true;
    out.simples.push_back(Simple{.kind = SimpleKind::Nothing});
    return true;
  }

  // The comma-separated language ranges of :lang(), identifiers or strings.
  bool parseLanguageRanges(Simple& simple) {
    // Each pass needs a range, so both an empty argument and a trailing comma are errors.
    while (true) {
      skipWhitespace();
      if ((peek() == '"' || peek() == '\'') && !atEnd()) {
        const std::size_t stringStart = pos_;
        std::optional<std::string> range = consumeString();
        if (!range) return fail("unterminated string at position " + std::to_string(stringStart));
        simple.ranges.push_back(std::move(*range));
      } else if (identStartsAt(pos_)) {
        simple.ranges.push_back(consumeIdent());
      } else {
        return atEnd() ? unexpected() : fail("expected language range" + position());
      }
      skipWhitespace();
      if (peek() != ',' || atEnd()) return true;
      ++pos_;
    }
  }

  bool parseArgumentList(ListKind kind, int depth, Simple& simple) {
    // Bounds the recursion. The top list has depth 0, and a list at depth kMaxNesting is the
    // deepest one accepted.
    if (depth + 1 > kMaxNesting) return fail(std::string(kNestedTooDeeply));
    skipWhitespace();
    return parseList(kind, depth + 1, &simple.list);
  }

  // An+B, "odd" or "even", then for :nth-child and :nth-last-child an
  // optional "of" and a selector list.
  bool parseNth(int depth, Simple& simple) {
    skipWhitespace();
    const std::size_t start = pos_;
    // Reports the start of the expression, however far the parser had got when it failed.
    const auto invalid = [&] { return fail("invalid nth expression at position " + std::to_string(start)); };
    if (consumeKeyword("odd")) {
      simple.a = 2;
      simple.b = 1;
    } else if (consumeKeyword("even")) {
      simple.a = 2;
      simple.b = 0;
    } else {
      std::int64_t sign = 1;
      if ((peek() == '+' || peek() == '-') && !atEnd()) {
        sign = peek() == '-' ? -1 : 1;
        ++pos_;
      }
      const std::optional<std::int64_t> number = consumeNumber();
      if (lowerAscii(peek()) == 'n' && !atEnd()) {
        ++pos_;
        // A missing number counts as 1, so "-n+3" gives a = -1 and b = 3.
        simple.a = sign * number.value_or(1);
        // "2nx" is rejected, but a '-' may follow directly because "2n-1" is a valid expression
        // with a = 2 and b = -1.
        if (!atEnd() && isNameChar(peek()) && peek() != '-') return invalid();
        const std::size_t afterN = pos_;
        skipWhitespace();
        if ((peek() == '+' || peek() == '-') && !atEnd()) {
          const std::int64_t bSign = peek() == '-' ? -1 : 1;
          ++pos_;
          skipWhitespace();
          const std::optional<std::int64_t> b = consumeNumber();
          if (!b) return invalid();
          simple.b = bSign * *b;
        } else {
          // Gives the whitespace back, because the "of" in "2n of .a" is recognised below only if
          // whitespace is seen before it.
          pos_ = afterN;
        }
      } else if (number) {
        // A plain number fills in b and leaves a at its default, so "5" names one position.
        simple.b = sign * *number;
      } else {
        return invalid();
      }
    }
    simple.cacheSlot = static_cast<int>(program_.cacheSlots++);
    const bool spaced = skipWhitespace();
    const bool takesOf = simple.kind == SimpleKind::NthChild || simple.kind == SimpleKind::NthLastChild;
    // Without whitespace, or for the of-type kinds, an "of" is not consumed here and the next test
    // rejects it.
    if (takesOf && spaced && consumeKeyword("of")) return parseArgumentList(ListKind::Nested, depth, simple);
    if (peek() != ')' || atEnd()) return atEnd() ? unexpected() : invalid();
    return true;
  }

  GroupMode mode_;
  // Never above 1, since parsePseudo refuses a :has() while it is set.
  int insideHas_ = 0;
  // The compound being parsed has a pseudo-element.
  bool pseudoElement_ = false;
  Program program_;
  // Empty as long as no parse method has failed; Run() relies on it being set when parseList()
  // returns false.
  std::optional<Error> error_;
};

}  // namespace

// A fresh Compiler per call means that no state carries over from one selector text to the next.
Result<Program> CompileProgram(std::string_view text, GroupMode mode) { return Compiler(text, mode).Run(); }

}  // namespace zarn::css

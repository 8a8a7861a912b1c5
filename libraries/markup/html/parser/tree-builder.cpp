// The tree builder's core: token dispatch, the stack of open elements and
// scope checks. Node insertion is in insertion.cpp.
#include "libraries/markup/html/parser/tree-builder.h"

#include <algorithm>
#include <array>

#include "libraries/markup/html/parser/parser.h"

namespace zarn::html {
namespace {

// Each value is a bit of its own, so one byte per tag can hold several properties. Td, for
// instance, gets 1 + 4 + 16 + 32 = 53: special, scope boundary, thorough implied end and mode
// defining.
enum TagFlag : std::uint8_t {
  kSpecial = 1,
  kFormatting = 2,
  kScopeBoundary = 4,
  kImpliedEnd = 8,
  kImpliedEndThorough = 16,
  kModeDefining = 32,
};

constexpr std::size_t index(Tag tag) { return static_cast<std::size_t>(tag); }

// The special category leaves out select: a formatting end tag inside a
// select closes the select instead of adopting around it.
constexpr std::array<std::uint8_t, kTagCount> kTagFlags = [] {
  // The braces zero the array, so a tag in none of the lists below has no flags at all.
  std::array<std::uint8_t, kTagCount> flags{};
  using enum Tag;
  for (Tag t : {Address,  Applet,   Area,     Article, Aside,   Base,     Basefont,   Bgsound, Blockquote,
                Body,     Br,       Button,   Caption, Center,  Col,      Colgroup,   Dd,      Details,
                Dir,      Div,      Dl,       Dt,      Embed,   Fieldset, Figcaption, Figure,  Footer,
                Form,     Frame,    Frameset, H1,      H2,      H3,       H4,         H5,      H6,
                Head,     Header,   Hgroup,   Hr,      Html,    Iframe,   Img,        Input,   Keygen,
                Li,       Link,     Listing,  Main,    Marquee, Menu,     Meta,       Nav,     Noembed,
                Noframes, Noscript, Object,   Ol,      P,       Param,    Plaintext,  Pre,     Script,
                Search,   Section,  Source,   Style,   Summary, Table,    Tbody,      Td,      Template,
                Textarea, Tfoot,    Th,       Thead,   Title,   Tr,       Track,      Ul,      Wbr,
                Xmp}) {
    flags[index(t)] |= kSpecial;
  }
  for (Tag t : {A, B, Big, Code, Em, Font, I, Nobr, S, Small, Strike, Strong, Tt, U}) {
    flags[index(t)] |= kFormatting;
  }
  // These tags stop the default scope search; isScopeBoundary adds more tags for list item and
  // button scope and uses other rules for table and select scope.
  for (Tag t : {Applet, Caption, Html, Table, Td, Th, Marquee, Object, Template}) {
    flags[index(t)] |= kScopeBoundary;
  }
  // Both bits are set so that the thorough variant can test a single flag and still cover these
  // tags.
  for (Tag t : {Dd, Dt, Li, Optgroup, Option, P, Rb, Rp, Rt, Rtc}) {
    flags[index(t)] |= kImpliedEnd | kImpliedEndThorough;
  }
  for (Tag t : {Caption, Colgroup, Tbody, Td, Tfoot, Th, Thead, Tr}) {
    flags[index(t)] |= kImpliedEndThorough;
  }
  // Tags for which resetInsertionMode has a case of its own. makeRoomForElement uses the flag to
  // tell whether dropping such an element can leave mode_ out of step with the stack, so the two
  // lists must be changed together.
  for (Tag t : {Td, Th, Tr, Tbody, Thead, Tfoot, Caption, Colgroup, Table, Template, Head, Body, Frameset}) {
    flags[index(t)] |= kModeDefining;
  }
  return flags;
}();

// The namespace test matters because tag codes are shared between namespaces: an SVG title has
// Tag::Title too, but must not count as the special HTML one.
bool hasFlag(const HtmlNode* node, std::uint8_t flag) {
  return node->ns() == Namespace::Html && (kTagFlags[index(node->tag())] & flag) != 0;
}

bool isMathMlTextIntegrationPoint(const HtmlNode* node) {
  if (node->ns() != Namespace::MathMl) return false;
  switch (node->tag()) {
    case Tag::Mi:
    case Tag::Mo:
    case Tag::Mn:
    case Tag::Ms:
    case Tag::Mtext:
      return true;
    default:
      return false;
  }
}

bool isSvgHtmlIntegrationPoint(const HtmlNode* node) {
  return node->ns() == Namespace::Svg &&
         (node->tag() == Tag::Foreignobject || node->tag() == Tag::Desc || node->tag() == Tag::Title);
}

// The sizes are compared first, which keeps b[i] in range in the loop. Only ASCII letters are
// folded.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// The SVG elements qualify by name alone, while a MathML annotation-xml qualifies only if its
// encoding attribute is one of the two types, in any ASCII case.
bool isHtmlIntegrationPoint(const HtmlNode* node) {
  if (isSvgHtmlIntegrationPoint(node)) return true;
  if (node->ns() != Namespace::MathMl || node->tag() != Tag::AnnotationXml) return false;
  std::string_view encoding = node->AttributeOr("encoding");
  return equalsIgnoringCase(encoding, "text/html") || equalsIgnoringCase(encoding, "application/xhtml+xml");
}

// Callers walk the stack from the top and give up at the first node for which this returns true.
// They test for their target first, so an element that is itself a boundary can still be found.
bool isScopeBoundary(const HtmlNode* node, Scope scope) {
  const Tag tag = node->tag();
  if (node->ns() == Namespace::Html) {
    switch (scope) {
      case Scope::Default:
        return (kTagFlags[index(tag)] & kScopeBoundary) != 0;
      case Scope::ListItem:
        return (kTagFlags[index(tag)] & kScopeBoundary) != 0 || tag == Tag::Ol || tag == Tag::Ul;
      case Scope::Button:
        return (kTagFlags[index(tag)] & kScopeBoundary) != 0 || tag == Tag::Button;
      case Scope::Table:
        return tag == Tag::Html || tag == Tag::Table || tag == Tag::Template;
      case Scope::Select:
        // Select scope works the other way round from the rest: everything is a boundary except
        // optgroup and option.
        return tag != Tag::Optgroup && tag != Tag::Option;
    }
    return false;
  }
  // For foreign elements, table scope looks through all of them and select scope stops at each
  // one. The remaining scopes stop just at the integration points and annotation-xml.
  if (scope == Scope::Table) return false;
  if (scope == Scope::Select) return true;
  return isMathMlTextIntegrationPoint(node) ||
         (node->ns() == Namespace::MathMl && tag == Tag::AnnotationXml) || isSvgHtmlIntegrationPoint(node);
}

// Tag codes by name through a hash table built at compile time: the lookup
// runs once per tag token.
struct TagSlot {
  // An empty name marks a free slot. Both the building of the table and the look-up rely on this
  // to end their probing.
  std::string_view name;
  Tag tag = Tag::Unknown;
};

// Must stay larger than the number of tags. With no free slot left, looking up an unknown name
// would never end.
constexpr std::size_t kTagSlots = 1024;
constexpr std::size_t kLongestTagName = 15;

// Unsigned arithmetic wraps on overflow, so the result is well defined. The cast to unsigned char
// gives the same hash whether plain char is signed or not.
constexpr std::uint32_t tagHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

// Because the table is constexpr, reaching the throw below stops the build instead of raising an
// exception at run time.
constexpr std::array<TagSlot, kTagSlots> kTagTable = [] {
  std::array<TagSlot, kTagSlots> table{};
  constexpr TagSlot kAll[] = {
#define X(code, name) {name, Tag::code},
#include "libraries/markup/html/node/tags.def"
#undef X
  };
  for (const TagSlot& entry : kAll) {
    // A longer name would be missed by the length check of the look-up.
    if (entry.name.size() > kLongestTagName) throw "tag name longer than kLongestTagName";
    // On a collision the entry moves to the next free slot, wrapping from 1023 to 0. lookupTagFast
    // must probe in the same order, or it would miss entries that were moved.
    std::size_t slot = tagHash(entry.name) % kTagSlots;
    while (!table[slot].name.empty()) slot = (slot + 1) % kTagSlots;
    table[slot] = entry;
  }
  return table;
}();

// Names are compared byte for byte. A name of 16 characters or more is rejected before it is
// hashed, since the table holds none that long.
Tag lookupTagFast(std::string_view name) {
  if (name.empty() || name.size() > kLongestTagName) return Tag::Unknown;
  // A free slot ends the search: had the name been in the table, it would have been placed there
  // at the latest.
  for (std::size_t slot = tagHash(name) % kTagSlots; !kTagTable[slot].name.empty();
       slot = (slot + 1) % kTagSlots) {
    if (kTagTable[slot].name == name) return kTagTable[slot].tag;
  }
  return Tag::Unknown;
}

bool isTreeSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Class of a non-empty character run; the scan stops at the first
// character that is not whitespace.
CharClass classify(std::string_view data, std::size_t& leadingSpace) {
  // Reads data[0], so the run must not be empty; Run drops empty ones beforehand. Only the first
  // character is tested for null, and nulls further on do not change the class.
  if (data[0] == '\0') {
    leadingSpace = 0;
    return CharClass::Null;
  }
  const std::size_t spaces = isTreeSpace(data[0]) ? LeadingWhitespace(data) : 0;
  // A run of whitespace alone reports a leadingSpace of 0, so processToken has nothing to split.
  // For example, two spaces give Whitespace and 0, while two spaces and an 'a' give Other and 2.
  if (spaces == data.size()) {
    leadingSpace = 0;
    return CharClass::Whitespace;
  }
  leadingSpace = spaces;
  return CharClass::Other;
}

// The insertion modes that treat whitespace apart from other characters
// (ignore it, insert it where other text would change the mode, or keep
// only it).
constexpr std::size_t kModeCount = static_cast<std::size_t>(InsertionMode::AfterAfterFrameset) + 1;
// The size relies on AfterAfterFrameset being the last enumerator. A mode added after it would be
// looked up past the end of this array.
constexpr std::array<bool, kModeCount> kSplitsWhitespace = [] {
  std::array<bool, kModeCount> modes{};
  using enum InsertionMode;
  for (InsertionMode mode :
       {Initial, BeforeHtml, BeforeHead, InHead, InHeadNoscript, AfterHead, InColumnGroup, AfterBody,
        InFrameset, AfterFrameset, AfterAfterBody, AfterAfterFrameset}) {
    modes[static_cast<std::size_t>(mode)] = true;
  }
  return modes;
}();

}  // namespace

bool IsSpecialHtml(Tag tag) { return (kTagFlags[index(tag)] & kSpecial) != 0; }
bool IsFormattingTag(Tag tag) { return (kTagFlags[index(tag)] & kFormatting) != 0; }

bool IsSpecial(const HtmlNode* node) {
  if (node->ns() == Namespace::Html) return IsSpecialHtml(node->tag());
  return isMathMlTextIntegrationPoint(node) ||
         (node->ns() == Namespace::MathMl && node->tag() == Tag::AnnotationXml) ||
         isSvgHtmlIntegrationPoint(node);
}

// Builds a tag token that did not come from the lexer. Unlike in Run, source and attributes are
// not filled in.
Token MakeTagToken(TokenType type, Tag tag) {
  Token token;
  token.type = type;
  token.tag = tag;
  token.name = TagName(tag);
  return token;
}

TreeBuilder::TreeBuilder(Document& document, Lexer& lexer, HtmlNode* documentNode)
    : document_(document), lexer_(lexer), documentNode_(documentNode) {
  // These are starting capacities to save reallocations, not limits; the limit on depth is
  // kMaxOpenElements.
  open_.reserve(64);
  formatting_.reserve(32);
}

// Call this before Run. The root becomes the bottom of the stack, and resetInsertionMode looks at
// context_ in its place, so context_ and the stack must both be set before the mode is worked out.
void TreeBuilder::SetFragmentContext(const HtmlNode* context, HtmlNode* root) {
  context_ = context;
  push(root);
  // Must come before resetInsertionMode, which reads the last template mode when the context is a
  // template.
  if (context->IsHtml(Tag::Template)) templateModes_.push_back(InsertionMode::InTemplate);
  // The lexer state depends on HTML elements only: an SVG title as context leaves the lexer as it
  // is.
  if (context->ns() == Namespace::Html) {
    switch (context->tag()) {
      case Tag::Title:
      case Tag::Textarea:
        lexer_.SetState(LexerState::RcData);
        break;
      case Tag::Style:
      case Tag::Xmp:
      case Tag::Iframe:
      case Tag::Noembed:
      case Tag::Noframes:
        lexer_.SetState(LexerState::RawText);
        break;
      case Tag::Script:
        lexer_.SetState(LexerState::ScriptData);
        break;
      case Tag::Plaintext:
        lexer_.SetState(LexerState::PlainText);
        break;
      default:
        break;
    }
  }
  resetInsertionMode();
  // The search starts at the context itself, so a form given as context becomes the current form,
  // and otherwise its nearest form ancestor does.
  for (const HtmlNode* node = context; node != nullptr; node = node->parent()) {
    if (node->IsHtml(Tag::Form)) {
      form_ = node;
      break;
    }
  }
  // Run repeats this after the tokens it processes; this call covers the state before the first
  // one.
  updateCdata();
}

void TreeBuilder::Run() {
  while (true) {
    // The token built below keeps a pointer to the lexer's own token, and is used for this round
    // of the loop only.
    const HtmlToken& raw = lexer_.Next();
    Token token;
    token.type = raw.type;
    token.source = &raw;
    switch (raw.type) {
      case TokenType::StartTag:
      case TokenType::EndTag:
        token.name = raw.name;
        token.tag = lookupTagFast(raw.name);
        token.attributes = raw.Attributes();
        token.selfClosing = raw.selfClosing;
        break;
      case TokenType::Character:
        token.data = raw.data;
        // Drops a single newline when the previous token asked for it: two newlines and an 'a'
        // become one newline and an 'a'. The flag is cleared right after, so later text keeps its
        // newlines.
        if (skipNewline_ && !token.data.empty() && token.data.front() == '\n') token.data.remove_prefix(1);
        skipNewline_ = false;
        // A run that was just the dropped newline is skipped here, since classify needs at least
        // one character.
        if (token.data.empty()) continue;
        token.chars = classify(token.data, token.leadingSpace);
        break;
      case TokenType::Comment:
        token.data = raw.data;
        break;
      case TokenType::Doctype:
        token.name = raw.name;
        break;
      case TokenType::EndOfFile:
        break;
    }
    // The flag applies to the very next token only, so any other token cancels it. It is cleared
    // before processToken, so that a value set during processing lasts until the following token.
    if (token.type != TokenType::Character) skipNewline_ = false;
    processToken(token);
    if (token.type == TokenType::EndOfFile) break;
    updateCdata();
  }
  // Stop parsing: pop everything, so that the popping steps run.
  while (!open_.empty()) pop();
}

// A run of text that starts with whitespace goes in two parts where the
// mode treats whitespace apart: the whitespace, which never changes the
// mode, then the rest, which is decided by its first character as the
// characters one by one would be. The mode that the rest reaches takes all
// of it alike, except the modes that ignore text (they keep only its
// whitespace, see whitespaceOf).
void TreeBuilder::processToken(Token& token) {
  // Foreign content takes the run whole. The test is made before anything is handed on, with the
  // stack as it was when the token arrived.
  if (token.type == TokenType::Character && token.leadingSpace > 0 && modeSplitsWhitespace() &&
      !useForeignRules(token)) {
    // For two spaces and an 'a', the copy carries the two spaces and the token is then cut down to
    // the 'a'. Both parts get a leadingSpace of 0, as neither is to be split again.
    Token space = token;
    space.data = token.data.substr(0, token.leadingSpace);
    space.chars = CharClass::Whitespace;
    space.leadingSpace = 0;
    processOne(space);
    token.data.remove_prefix(token.leadingSpace);
    token.leadingSpace = 0;
  }
  processOne(token);
}

bool TreeBuilder::modeSplitsWhitespace() const { return kSplitsWhitespace[static_cast<std::size_t>(mode_)]; }

// A handler returns false when the token has to be processed again, normally after changing the
// mode. The choice between foreign and HTML rules is made anew each time, because the handler may
// have changed the stack as well.
void TreeBuilder::processOne(Token& token) {
  if (useForeignRules(token) && foreignContent(token)) return;
  while (!dispatch(token)) {
    if (useForeignRules(token) && foreignContent(token)) return;
  }
}

// The answer is meaningful for a foreign node only: the HTML namespace is not tested for, so an
// HTML node would get true for everything but the end of the file.
bool TreeBuilder::foreignRulesApply(const HtmlNode* node, const Token& token) const {
  if (token.type == TokenType::EndOfFile) return false;
  const bool start = token.type == TokenType::StartTag;
  const bool chars = token.type == TokenType::Character;
  if (isMathMlTextIntegrationPoint(node)) {
    // These two start tags stay under the foreign rules even inside a text integration point;
    // other start tags and text go to the HTML rules.
    if (start && token.tag != Tag::Mglyph && token.tag != Tag::Malignmark) return false;
    if (chars) return false;
  }
  // An svg start tag leaves the foreign rules here whatever the encoding attribute says, whereas
  // other start tags need the integration point test below.
  if (node->ns() == Namespace::MathMl && node->tag() == Tag::AnnotationXml && start &&
      token.tag == Tag::Svg) {
    return false;
  }
  // End tags and comments do not qualify, so they remain under the foreign rules even at an
  // integration point.
  if ((start || chars) && isHtmlIntegrationPoint(node)) return false;
  return true;
}

// Returns true when the token is finished with, and false when processOne must try it again under
// the mode now set.
bool TreeBuilder::dispatch(Token& token) {
  switch (mode_) {
    case InsertionMode::Initial:
      return initialMode(token);
    case InsertionMode::BeforeHtml:
      return beforeHtmlMode(token);
    case InsertionMode::BeforeHead:
      return beforeHeadMode(token);
    case InsertionMode::InHead:
      return inHeadMode(token);
    case InsertionMode::InHeadNoscript:
      return inHeadNoscriptMode(token);
    case InsertionMode::AfterHead:
      return afterHeadMode(token);
    case InsertionMode::InBody:
      return inBodyMode(token);
    case InsertionMode::Text:
      return textMode(token);
    case InsertionMode::InTable:
      return inTableMode(token);
    case InsertionMode::InTableText:
      return inTableTextMode(token);
    case InsertionMode::InCaption:
      return inCaptionMode(token);
    case InsertionMode::InColumnGroup:
      return inColumnGroupMode(token);
    case InsertionMode::InTableBody:
      return inTableBodyMode(token);
    case InsertionMode::InRow:
      return inRowMode(token);
    case InsertionMode::InCell:
      return inCellMode(token);
    case InsertionMode::InTemplate:
      return inTemplateMode(token);
    case InsertionMode::AfterBody:
      return afterBodyMode(token);
    case InsertionMode::InFrameset:
      return inFramesetMode(token);
    case InsertionMode::AfterFrameset:
      return afterFramesetMode(token);
    case InsertionMode::AfterAfterBody:
      return afterAfterBodyMode(token);
    case InsertionMode::AfterAfterFrameset:
      return afterAfterFramesetMode(token);
  }
  // Reached only if mode_ holds no listed value; returning true keeps processOne from looping
  // forever.
  return true;
}

// ---- The stack of open elements ----

void TreeBuilder::push(HtmlNode* element) {
  open_.push_back(element);
  // Changes to open_ need a matching countOnStack call, as here, in pop and in removeFromStack.
  // hasOnStack answers from these counts without looking at the stack.
  countOnStack(element, 1);
}

// The node is off the stack and out of the counts before optionPopped runs. That step is skipped
// while no select is being tracked, which spares most documents the ancestor walk.
void TreeBuilder::pop() {
  if (open_.empty()) return;
  HtmlNode* node = open_.back();
  open_.pop_back();
  countOnStack(node, -1);
  if (!selects_.empty() && node->IsHtml(Tag::Option)) optionPopped(node);
}

// Pops the matching element too. Without a match it empties the whole stack, so callers need to
// know beforehand that the tag is open. Foreign elements of the same name do not stop it.
void TreeBuilder::popUntil(Tag tag) {
  while (!open_.empty()) {
    const bool found = open_.back()->IsHtml(tag);
    pop();
    if (found) return;
  }
}

void TreeBuilder::popUntilOneOf(std::initializer_list<Tag> tags) {
  while (!open_.empty()) {
    const HtmlNode* node = open_.back();
    const bool found =
        node->ns() == Namespace::Html && std::find(tags.begin(), tags.end(), node->tag()) != tags.end();
    pop();
    if (found) return;
  }
}

// Compares by identity and not by tag, and like popUntil it empties the stack if the node is not
// there.
void TreeBuilder::popUntilNode(const HtmlNode* node) {
  while (!open_.empty()) {
    const bool found = open_.back() == node;
    pop();
    if (found) return;
  }
}

// Takes a node out of the middle and leaves the order of the others alone. Unlike pop, it does not
// run optionPopped. A node that is not on the stack is ignored.
void TreeBuilder::removeFromStack(const HtmlNode* node) {
  for (std::size_t i = open_.size(); i-- > 0;) {
    if (open_[i] == node) {
      countOnStack(node, -1);
      open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// Searches from the top, where the nodes asked for are likely to be.
bool TreeBuilder::isOnStack(const HtmlNode* node) const {
  return std::find(open_.rbegin(), open_.rend(), node) != open_.rend();
}

bool TreeBuilder::hasOnStack(Tag tag) const { return htmlOnStack_[index(tag)] > 0; }

bool TreeBuilder::inScope(Tag tag, Scope scope) const {
  // The count settles the common case of a tag that is not open without walking the stack.
  if (!hasOnStack(tag)) return false;
  for (std::size_t i = open_.size(); i-- > 0;) {
    const HtmlNode* node = open_[i];
    // The target is tested before the boundary. In the other order, asking for a table in table
    // scope would fail at the table itself.
    if (node->IsHtml(tag)) return true;
    if (isScopeBoundary(node, scope)) return false;
  }
  return false;
}

bool TreeBuilder::inScopeNode(const HtmlNode* target) const {
  for (std::size_t i = open_.size(); i-- > 0;) {
    const HtmlNode* node = open_[i];
    if (node == target) return true;
    if (isScopeBoundary(node, Scope::Default)) return false;
  }
  return false;
}

bool TreeBuilder::headingInScope() const {
  for (std::size_t i = open_.size(); i-- > 0;) {
    const HtmlNode* node = open_[i];
    // Relies on H1 to H6 standing next to each other in the Tag enumeration; a code put between
    // them would count as a heading.
    if (node->ns() == Namespace::Html && node->tag() >= Tag::H1 && node->tag() <= Tag::H6) return true;
    if (isScopeBoundary(node, Scope::Default)) return false;
  }
  return false;
}

bool TreeBuilder::tableRowGroupInTableScope() const {
  return inScope(Tag::Tbody, Scope::Table) || inScope(Tag::Thead, Scope::Table) ||
         inScope(Tag::Tfoot, Scope::Table);
}

// Stops at the excepted tag instead of skipping it. With div, p, li on the stack and P excepted,
// li is popped and p stays on top.
void TreeBuilder::generateImpliedEndTags(Tag except) {
  while (!open_.empty()) {
    const HtmlNode* node = open_.back();
    if (!hasFlag(node, kImpliedEnd) || node->tag() == except) return;
    pop();
  }
}

void TreeBuilder::generateAllImpliedEndTagsThoroughly() {
  while (!open_.empty() && hasFlag(open_.back(), kImpliedEndThorough)) pop();
}

// A p must be open, as popUntil would otherwise empty the stack. With body, p, b open, the first
// call stops at b, which has no implied end, and popUntil then removes both b and p.
void TreeBuilder::closePElement() {
  generateImpliedEndTags(Tag::P);
  popUntil(Tag::P);
}

// Works out the mode from the stack alone, walking from the top down to the first element that
// decides it. An li inside a td, for example, is passed over and gives InCell.
void TreeBuilder::resetInsertionMode() {
  for (std::size_t i = open_.size(); i-- > 0;) {
    const bool last = i == 0;
    // When parsing a fragment, the bottom entry is only the root made for it, so the context
    // element is examined in its place.
    const HtmlNode* node = last && context_ != nullptr ? context_ : open_[i];
    if (node->ns() != Namespace::Html) {
      // A foreign context decides nothing, and the mode falls back to InBody.
      if (last) break;
      continue;
    }
    switch (node->tag()) {
      case Tag::Td:
      case Tag::Th:
        // As a fragment's context, a cell is not on the stack and could not be closed, so the mode
        // becomes InBody instead of InCell. The same holds for head below.
        if (!last) {
          mode_ = InsertionMode::InCell;
          return;
        }
        break;
      case Tag::Tr:
        mode_ = InsertionMode::InRow;
        return;
      case Tag::Tbody:
      case Tag::Thead:
      case Tag::Tfoot:
        mode_ = InsertionMode::InTableBody;
        return;
      case Tag::Caption:
        mode_ = InsertionMode::InCaption;
        return;
      case Tag::Colgroup:
        mode_ = InsertionMode::InColumnGroup;
        return;
      case Tag::Table:
        mode_ = InsertionMode::InTable;
        return;
      case Tag::Template:
        // A template's contents have a mode of their own, and the last entry belongs to the
        // innermost template.
        mode_ = templateModes_.empty() ? InsertionMode::InBody : templateModes_.back();
        return;
      case Tag::Head:
        if (!last) {
          mode_ = InsertionMode::InHead;
          return;
        }
        break;
      case Tag::Body:
        mode_ = InsertionMode::InBody;
        return;
      case Tag::Frameset:
        mode_ = InsertionMode::InFrameset;
        return;
      case Tag::Html:
        // With html as the deciding element, the mode depends on whether a head element has been
        // recorded yet.
        mode_ = head_ == nullptr ? InsertionMode::BeforeHead : InsertionMode::AfterHead;
        return;
      default:
        break;
    }
    if (last) break;
  }
  mode_ = InsertionMode::InBody;
}

void TreeBuilder::switchToText() {
  // There is room for a single saved mode. Calling this while already in Text would overwrite it
  // with Text, and the mode to return to would be lost.
  originalMode_ = mode_;
  mode_ = InsertionMode::Text;
}

void TreeBuilder::parseGenericText(const Token& token, LexerState state) {
  // The element goes in first, so that it is the current node when its text arrives, and
  // switchToText then saves whatever mode the insertion left behind.
  insertHtmlElement(token);
  lexer_.SetState(state);
  switchToText();
}

// ---- Insertion at the nesting cap ----

// Keeps the stack (and so the tree) within kMaxOpenElements: an element
// about to be inserted at the cap takes the place of the current node,
// becoming its sibling. Whatever the popped node stood for (a formatting
// entry, a template mode, a table part) goes with it, so that no state
// refers to an element that can no longer be closed.
void TreeBuilder::makeRoomForElement() {
  // Popping one node at the cap leaves kMaxOpenElements - 1 entries, so the new element brings the
  // stack back to exactly the cap.
  if (open_.size() < kMaxOpenElements) return;
  HtmlNode* node = open_.back();
  // Goes through pop so that the counts stay right and an option dropped here is still copied. The
  // node leaves the stack but stays in the tree.
  pop();
  if (node->ns() != Namespace::Html) return;
  removeFromFormatting(node);
  switch (node->tag()) {
    case Tag::Applet:
    case Tag::Object:
    case Tag::Marquee:
    case Tag::Td:
    case Tag::Th:
    case Tag::Caption:
      // In the HTML standard these elements put a marker in the formatting list when they open.
      // Their end tag will no longer find them, so the marker and the entries after it are cleared
      // now.
      clearFormattingToLastMarker();
      break;
    case Tag::Template:
      clearFormattingToLastMarker();
      // Must happen before resetInsertionMode below, which would otherwise pick the mode of the
      // template just dropped for an outer one.
      if (!templateModes_.empty()) templateModes_.pop_back();
      break;
    default:
      break;
  }
  // If a td is dropped while the mode is InCell, the tr beneath it now decides and the mode
  // becomes InRow. Elements without the flag leave the mode alone.
  if (hasFlag(node, kModeDefining)) resetInsertionMode();
}

}  // namespace zarn::html

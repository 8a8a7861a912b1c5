// The tree builder's state machine, shared by the files of this unit: the
// insertion modes, the stack of open elements, the list of active formatting
// elements and the insertion helpers. Not used outside the parser.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libraries/markup/html/lexer/lexer.h"
#include "libraries/markup/html/node/node.h"

namespace zarn::html {

// Number of tag codes (Tag::Unknown included).
inline constexpr std::size_t kTagCount = 1
#define X(code, name) +1
#include "libraries/markup/html/node/tags.def"
#undef X
    ;

enum class InsertionMode : std::uint8_t {
  Initial,
  BeforeHtml,
  BeforeHead,
  InHead,
  InHeadNoscript,
  AfterHead,
  InBody,
  Text,
  InTable,
  InTableText,
  InCaption,
  InColumnGroup,
  InTableBody,
  InRow,
  InCell,
  InTemplate,
  AfterBody,
  InFrameset,
  AfterFrameset,
  AfterAfterBody,
  AfterAfterFrameset,
};

// Class of a character run: all whitespace, all U+0000 (the lexer keeps
// U+0000 apart), or other text, which may hold whitespace too.
enum class CharClass : std::uint8_t { Whitespace, Null, Other };

// The tree builder's view of a token. Tag tokens carry the tag code of
// their name; character runs may be shortened from the front.
struct Token {
  TokenType type = TokenType::EndOfFile;
  Tag tag = Tag::Unknown;
  std::string_view name;
  std::string_view data;
  std::span<const LexAttribute> attributes;
  bool selfClosing = false;
  CharClass chars = CharClass::Other;
  // Bytes of whitespace at the start of an Other run.
  std::size_t leadingSpace = 0;
  const HtmlToken* source = nullptr;  // doctype fields

  bool IsStart(Tag t) const { return type == TokenType::StartTag && tag == t; }
  bool IsEnd(Tag t) const { return type == TokenType::EndTag && tag == t; }
  bool IsWhitespace() const { return type == TokenType::Character && chars == CharClass::Whitespace; }
};

// A start or end tag token of a known tag without attributes, for the steps
// that act "as if" such a tag had been seen.
Token MakeTagToken(TokenType type, Tag tag);

enum class Scope : std::uint8_t { Default, ListItem, Button, Table, Select };

enum class QuirksMode : std::uint8_t { NoQuirks, LimitedQuirks, Quirks };

// Quirks mode of a doctype token (the initial insertion mode's rules).
QuirksMode DoctypeQuirksMode(const HtmlToken& doctype);

// Per-tag facts used by the algorithms, for elements in the HTML namespace.
bool IsSpecialHtml(Tag tag);
bool IsFormattingTag(Tag tag);
// Whether `node` is in the special category (any namespace).
bool IsSpecial(const HtmlNode* node);

class TreeBuilder {
 public:
  TreeBuilder(Document& document, Lexer& lexer, HtmlNode* documentNode);
  QuirksMode quirksMode() const { return quirks_; }

  // Sets up the fragment case: `root` is the new html element (already a
  // child of the document node), `context` the context element.
  void SetFragmentContext(const HtmlNode* context, HtmlNode* root);

  // Consumes every token of the lexer.
  void Run();

 private:
  struct Location {
    HtmlNode* parent = nullptr;
    HtmlNode* before = nullptr;  // null: append
  };
  // Per select that holds a selectedcontent element, the state needed to
  // mirror the selected option into it.
  struct SelectState {
    HtmlNode* select = nullptr;
    HtmlNode* selectedContent = nullptr;
    HtmlNode* firstOption = nullptr;
    bool sawSelected = false;
  };

  // Dispatch (tree-builder.cpp).
  void processToken(Token& token);
  void processOne(Token& token);
  bool modeSplitsWhitespace() const;
  // Whether the token is processed by the rules for foreign content.
  bool useForeignRules(const Token& token) const {
    const HtmlNode* node = adjustedCurrentNode();
    return node != nullptr && node->ns() != Namespace::Html && foreignRulesApply(node, token);
  }
  bool foreignRulesApply(const HtmlNode* node, const Token& token) const;
  bool dispatch(Token& token);
  void updateCdata() {
    const HtmlNode* node = adjustedCurrentNode();
    const bool allow = node != nullptr && node->ns() != Namespace::Html;
    if (allow != allowCdata_) {
      allowCdata_ = allow;
      lexer_.SetAllowCdata(allow);
    }
  }

  // Insertion modes; each returns false when the token must be processed
  // again (in the mode it switched to).
  bool initialMode(Token& token);
  bool beforeHtmlMode(Token& token);
  bool beforeHeadMode(Token& token);
  bool inHeadMode(Token& token);
  bool inHeadNoscriptMode(Token& token);
  bool afterHeadMode(Token& token);
  bool inBodyMode(Token& token);
  bool textMode(Token& token);
  bool inTableMode(Token& token);
  bool inTableTextMode(Token& token);
  bool inCaptionMode(Token& token);
  bool inColumnGroupMode(Token& token);
  bool inTableBodyMode(Token& token);
  bool inRowMode(Token& token);
  bool inCellMode(Token& token);
  bool inTemplateMode(Token& token);
  bool afterBodyMode(Token& token);
  bool inFramesetMode(Token& token);
  bool afterFramesetMode(Token& token);
  bool afterAfterBodyMode(Token& token);
  bool afterAfterFramesetMode(Token& token);
  bool foreignContent(Token& token);

  // Parts of "in body" (mode-body.cpp, mode-body-end.cpp).
  bool inBodyStartTag(Token& token);
  bool inBodyStartTagRare(Token& token);
  bool inBodyEndTag(Token& token);
  void inBodyCharacters(Token& token);
  void inBodyAnyOtherEndTag(const Token& token);
  bool inBodyEndOfFile(Token& token);

  // Tables (mode-table.cpp).
  bool inTableAnythingElse(Token& token);
  void clearStackBackTo(std::initializer_list<Tag> tags);
  void closeTheCell();

  // Raw text and RCDATA elements.
  void parseGenericText(const Token& token, LexerState state);

  // Stack of open elements (tree-builder.cpp).
  HtmlNode* currentNode() const { return open_.empty() ? nullptr : open_.back(); }
  const HtmlNode* adjustedCurrentNode() const {
    if (context_ != nullptr && open_.size() == 1) return context_;
    return currentNode();
  }
  void push(HtmlNode* element);
  void countOnStack(const HtmlNode* node, int delta) {
    if (node->ns() == Namespace::Html) htmlOnStack_[static_cast<std::size_t>(node->tag())] += delta;
  }
  void pop();
  void popUntil(Tag tag);  // pops up to and including an HTML element of tag
  void popUntilOneOf(std::initializer_list<Tag> tags);
  void popUntilNode(const HtmlNode* node);
  void removeFromStack(const HtmlNode* node);
  bool isOnStack(const HtmlNode* node) const;
  bool hasOnStack(Tag tag) const;
  bool inScope(Tag tag, Scope scope = Scope::Default) const;
  bool inScopeNode(const HtmlNode* node) const;
  bool headingInScope() const;
  bool tableRowGroupInTableScope() const;
  void generateImpliedEndTags(Tag except = Tag::Unknown);
  void generateAllImpliedEndTagsThoroughly();
  void closePElement();
  void resetInsertionMode();
  void switchToText();

  // Insertion (insertion.cpp; makeRoomForElement in tree-builder.cpp).
  Location appropriatePlace(HtmlNode* overrideTarget = nullptr) const;
  void insertAt(const Location& where, HtmlNode* node);
  HtmlNode* createElement(const Token& token, Namespace ns);
  HtmlNode* insertHtmlElement(const Token& token);
  HtmlNode* insertHtmlElement(Tag tag);
  HtmlNode* insertForeignElement(const Token& token, Namespace ns, bool onlyAddToStack = false);
  void insertCharacters(std::string_view text);
  // The whitespace characters of `text` alone: the modes that ignore every
  // other character insert these.
  std::string_view whitespaceOf(std::string_view text);
  void insertComment(const Token& token, HtmlNode* parent = nullptr);
  void makeRoomForElement();
  void addMissingAttributes(HtmlNode* element, const Token& token);

  // Active formatting elements (formatting.cpp).
  void pushFormatting(HtmlNode* element);
  void pushFormattingMarker() { formatting_.push_back(nullptr); }
  void clearFormattingToLastMarker();
  void removeFromFormatting(const HtmlNode* element);
  std::size_t formattingIndex(const HtmlNode* element) const;  // npos: absent
  HtmlNode* formattingAfterLastMarker(Tag tag) const;
  void reconstructFormatting();
  bool adoptionAgency(const Token& token);  // false: act as "any other end tag"

  // selectedcontent mirroring (selected-content.cpp).
  void noteInsertedElement(HtmlNode* element) {
    if (element->tag() == Tag::Selectedcontent || (!selects_.empty() && element->tag() == Tag::Option)) {
      noteSelectElement(element);
    }
  }
  void noteSelectElement(HtmlNode* element);
  void optionPopped(HtmlNode* option);
  SelectState* selectStateFor(const HtmlNode* option);

  Document& document_;
  Lexer& lexer_;
  HtmlNode* documentNode_;
  InsertionMode mode_ = InsertionMode::Initial;
  InsertionMode originalMode_ = InsertionMode::Initial;
  std::vector<InsertionMode> templateModes_;
  std::vector<HtmlNode*> open_;
  // How many HTML elements of each tag the stack holds, so that most scope
  // checks end without a walk.
  std::array<int, kTagCount> htmlOnStack_{};
  std::vector<HtmlNode*> formatting_;  // null entries are markers
  HtmlNode* head_ = nullptr;
  const HtmlNode* form_ = nullptr;
  const HtmlNode* context_ = nullptr;
  bool framesetOk_ = true;
  bool fosterParenting_ = false;
  bool skipNewline_ = false;
  bool allowCdata_ = false;
  QuirksMode quirks_ = QuirksMode::NoQuirks;
  // "in table text": the pending character runs and whether one of them is
  // not whitespace.
  std::string pendingTableText_;
  std::string whitespaceBuffer_;
  bool pendingTableNonSpace_ = false;
  // By select element, so that the look-up per option stays constant time
  // however many selects a page has.
  std::unordered_map<const HtmlNode*, SelectState> selects_;
};

}  // namespace zarn::html

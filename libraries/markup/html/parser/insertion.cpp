// Node insertion: the appropriate place (with foster parenting), elements,
// text, comments and the attributes a repeated html or body tag adds.
#include <unordered_set>

#include "libraries/markup/html/parser/tree-builder.h"
#include "libraries/utilities/text/hash.h"

namespace zarn::html {
namespace {

// Attribute pairs that addMissingAttributes compares one by one.
constexpr std::size_t kPairwiseLimit = 256;

}  // namespace

// The result is a parent plus the sibling to insert before, and a null sibling means append. With
// fosterParenting_ set and a table, tbody, tfoot, thead or tr of the HTML namespace as the target,
// the place moves out of the table. A table cell is not in that list, so its content stays where
// it is.
TreeBuilder::Location TreeBuilder::appropriatePlace(HtmlNode* overrideTarget) const {
  HtmlNode* target = overrideTarget != nullptr ? overrideTarget : currentNode();
  if (fosterParenting_ && target->ns() == Namespace::Html &&
      (target->tag() == Tag::Table || target->tag() == Tag::Tbody || target->tag() == Tag::Tfoot ||
       target->tag() == Tag::Thead || target->tag() == Tag::Tr)) {
    std::size_t lastTemplate = open_.size();
    std::size_t lastTable = open_.size();
    // One walk from the top of the stack finds the innermost template and the innermost table. An
    // index equal to open_.size() means not found, which is also what keeps the first hit.
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (lastTemplate == open_.size() && open_[i]->IsHtml(Tag::Template)) lastTemplate = i;
      if (lastTable == open_.size() && open_[i]->IsHtml(Tag::Table)) lastTable = i;
    }
    // A higher index is nested deeper. With html, body, table, template open, the table is at 2
    // and the template at 3, so the node stays inside the template.
    if (lastTemplate != open_.size() && (lastTable == open_.size() || lastTemplate > lastTable)) {
      return {open_[lastTemplate], nullptr};
    }
    if (lastTable == open_.size()) return {open_.front(), nullptr};
    HtmlNode* table = open_[lastTable];
    // A table that has been taken out of the tree has no parent to insert into, so the node is
    // then appended to the element just below the table on the stack.
    if (table->parent() != nullptr) return {table->parent(), table};
    return {open_[lastTable - 1], nullptr};
  }
  return {target, nullptr};
}

void TreeBuilder::insertAt(const Location& where, HtmlNode* node) {
  where.parent->InsertBefore(node, where.before);
}

HtmlNode* TreeBuilder::createElement(const Token& token, Namespace ns) {
  HtmlNode* element = document_.CreateElement(token.name, token.tag, ns);
  if (!token.attributes.empty()) {
    element->MutableAttributes().reserve(token.attributes.size());
    for (const LexAttribute& attribute : token.attributes)
      element->AppendAttribute(attribute.name, attribute.value);
  }
  return element;
}

HtmlNode* TreeBuilder::insertHtmlElement(const Token& token) {
  // This comes before appropriatePlace so that the place is worked out from the stack as this call
  // leaves it.
  makeRoomForElement();
  HtmlNode* element = createElement(token, Namespace::Html);
  insertAt(appropriatePlace(), element);
  push(element);
  noteInsertedElement(element);
  return element;
}

HtmlNode* TreeBuilder::insertHtmlElement(Tag tag) {
  return insertHtmlElement(MakeTagToken(TokenType::StartTag, tag));
}

void TreeBuilder::insertCharacters(std::string_view text) {
  if (text.empty()) return;
  const Location where = appropriatePlace();
  // A document node can't hold text, so the text is dropped.
  if (where.parent->IsDocument()) return;
  // Text next to an existing text node is added to it, so "ab" followed by "cd" gives one node
  // "abcd". With foster parenting the neighbour is the node in front of the table.
  HtmlNode* previous = where.before != nullptr ? where.before->prevSibling() : where.parent->lastChild();
  if (previous != nullptr && previous->IsText()) {
    previous->MutableData().append(text);
    return;
  }
  insertAt(where, document_.CreateText(text));
}

// The view points into whitespaceBuffer_, so the next call overwrites it. For "a \tb" the result
// is the space and the tab.
std::string_view TreeBuilder::whitespaceOf(std::string_view text) {
  whitespaceBuffer_.clear();
  for (const char c : text) {
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') whitespaceBuffer_.push_back(c);
  }
  return whitespaceBuffer_;
}

void TreeBuilder::insertComment(const Token& token, HtmlNode* parent) {
  HtmlNode* comment = document_.CreateComment(token.data);
  if (parent != nullptr) {
    parent->AppendChild(comment);
  } else {
    insertAt(appropriatePlace(), comment);
  }
}

// A second html or body start tag adds the attributes the element lacks;
// when both lists are long the present keys go in a set, so that repeating
// a tag with many attributes stays linear.
void TreeBuilder::addMissingAttributes(HtmlNode* element, const Token& token) {
  // The test is on the product: 2 present and 128 new attributes make 256 pairs and are compared
  // directly, while 20 and 20 make 400 and use the set.
  if (element->attributes().size() * token.attributes.size() <= kPairwiseLimit) {
    for (const LexAttribute& attribute : token.attributes) {
      if (!element->HasAttribute(attribute.name)) element->AppendAttribute(attribute.name, attribute.value);
    }
    return;
  }
  std::unordered_set<std::string_view, text::SeededHash> keys;
  for (const Attribute& attribute : element->attributes()) keys.insert(attribute.key);
  for (const LexAttribute& attribute : token.attributes) {
    // The insert fails for a name already present, and also for one added earlier in this loop, so
    // the element's own value wins and a repeated name is added once.
    if (keys.insert(attribute.name).second) element->AppendAttribute(attribute.name, attribute.value);
  }
}

}  // namespace zarn::html

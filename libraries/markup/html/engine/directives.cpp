// The directives that change one element: replace, replace-self, remove,
// removetag, condition and attributes, and the removal step they share.
#include <string>

#include "libraries/markup/html/engine/engine.h"
#include "libraries/markup/html/engine/error.h"
#include "libraries/markup/html/engine/reparse.h"
#include "libraries/utilities/text/text.h"

namespace zarn::engine {
namespace {

using html::HtmlNode;

// Evaluates each directive's expression first and changes the tree only when that succeeds; a
// failure is appended to errors_ and the change it was meant for is skipped. The handlers put a
// question to the reparse predicates before the insertion, move or removal in question, and
// noteChange collects the answers. An element without a parent cannot be detached: condition and
// removetag mark it through appendHideMarker, while remove and replace-self record an error.
constexpr std::string_view kHideMarker = "condition-hide";

// The hidden-condition marker's key: the prefix followed by the marker.
std::string hideMarkerKey(std::string_view prefix) {
  // The default prefix "data-" gives "data-condition-hide", which is not a directive name, so
  // later walks pass over the marker.
  std::string key;
  key.reserve(prefix.size() + kHideMarker.size());
  key.append(prefix).append(kHideMarker);
  return key;
}

// Only a Boolean false counts. A null or a text is not false, so remove and removetag go ahead on
// it.
bool isFalse(const data::Evaluated& value) {
  return value.kind() == DataValue::Kind::Boolean && !value.Value().AsBoolean();
}
// Not the negation of isFalse: a text fails both tests, so condition removes the element on a text
// just as remove does.
bool isTrue(const data::Evaluated& value) {
  return value.kind() == DataValue::Kind::Boolean && value.Value().AsBoolean();
}

UnsupportedTypeError noParent(const HtmlNode* node) { return {"Node has no parent", node->kind()}; }

// Only texts can stand in for an element or an attribute value.
UnsupportedTypeError unsupportedValue(const HtmlNode* node, const data::Evaluated& value) {
  return {"Unsupported value type " + std::string(value.Value().TypeName()), node->kind()};
}

}  // namespace

void Engine::processReplace(HtmlNode* element, std::string_view value) {
  if (value.empty()) return;
  // Evaluated before the old children go, so a failing expression leaves the element's content in
  // place.
  auto result = evaluate(value);
  if (!result) {
    errors_.push_back(result.error());
    return;
  }
  while (HtmlNode* child = element->firstChild()) element->RemoveChild(child);
  html::Document& document = element->document();
  // Other kinds are converted with ToText here, whereas replace-self accepts a text only.
  HtmlNode* text = result->IsText() ? document.CreateText(result->Text())
                                    : document.CreateText(ToText(result->Value()));
  noteChange(reparse::TextStays(element, text->data()));
  element->AppendChild(text);
}

void Engine::processReplaceSelf(HtmlNode* element, std::string_view value) {
  if (value.empty()) return;
  auto result = evaluate(value);
  if (!result) {
    errors_.push_back(result.error());
    return;
  }
  // Looked up after the evaluation, so an expression error is reported ahead of a missing parent;
  // processRemove checks in the other order.
  HtmlNode* parent = element->parent();
  if (parent == nullptr) {
    errors_.push_back(noParent(element));
    return;
  }
  if (!result->IsText()) {
    errors_.push_back(unsupportedValue(element, *result));
    return;
  }
  noteChange(reparse::TextStays(parent, result->Text()));
  // The element must still be a child of parent here, as it marks the place where the text goes.
  parent->InsertBefore(element->document().CreateText(result->Text()), element);
  parent->RemoveChild(element);
}

void Engine::processRemove(HtmlNode* element, std::string_view value) {
  if (element->parent() == nullptr) {
    errors_.push_back(noParent(element));
    return;
  }
  // An empty expression means removal without a condition, unlike in replace and condition, where
  // it means no change.
  if (!value.empty()) {
    auto result = evaluate(value);
    if (!result) {
      errors_.push_back(result.error());
      return;
    }
    if (isFalse(*result)) return;
  }
  removeNode(element, value);
}

void Engine::processRemoveTag(HtmlNode* element, std::string_view value) {
  if (!value.empty()) {
    auto result = evaluate(value);
    if (!result) {
      errors_.push_back(result.error());
      return;
    }
    if (isFalse(*result)) return;
  }
  HtmlNode* parent = element->parent();
  if (parent == nullptr) {
    appendHideMarker(element, value);
    return;
  }
  // Asked while the element still has its children and its place, which the loop below takes
  // apart.
  noteChange(reparse::UnwrapStays(*element));
  // The moved children are reached by the second descent, not by the walk
  // under way.
  while (HtmlNode* child = element->firstChild()) {
    // Taking the first child each time and inserting it in front of the element keeps the order:
    // children a, b of e become siblings a, b, e.
    element->RemoveChild(child);
    parent->InsertBefore(child, element);
  }
  parent->RemoveChild(element);
}

void Engine::processCondition(HtmlNode* element, std::string_view value) {
  if (value.empty()) return;
  auto result = evaluate(value);
  if (!result) {
    errors_.push_back(result.error());
    return;
  }
  // A null or a text removes the element too; only Boolean true keeps it.
  if (!isTrue(*result)) removeNode(element, value);
}

// The root of a repeated copy has no parent while its engine runs; it is
// marked instead, and hiding it is left to the page's style sheet.
void Engine::removeNode(HtmlNode* node, std::string_view condition) {
  if (HtmlNode* parent = node->parent()) {
    noteChange(reparse::RemovalStays(*node));
    parent->RemoveChild(node);
    return;
  }
  // Reached from condition only, since processRemove has already turned away nodes without a
  // parent. The marker's value is the expression's text, not its result.
  appendHideMarker(node, condition);
}

void Engine::appendHideMarker(HtmlNode* node, std::string_view condition) {
  const std::string key = hideMarkerKey(attributePrefix_);
  // A second marker would be dropped by a parse.
  noteChange(!node->HasAttribute(key) && reparse::AttributeStays(*node, key, condition));
  node->AppendAttribute(key, condition);
}

void Engine::processAttributes(HtmlNode* element, std::string_view value) {
  // The list is cut at commas, then each piece at its first space: "href path:a.b, title path:c"
  // sets href from "path:a.b" and title from "path:c". An expression here can therefore hold no
  // comma.
  std::string_view rest = text::TrimWhiteSpace(value);
  while (true) {
    const std::size_t comma = rest.find(',');
    // Without a comma, find gives npos and substr takes all that is left. Empty pieces, as in "a
    // x,,b y,", are skipped without an error.
    const std::string_view piece = text::TrimWhiteSpace(rest.substr(0, comma));
    if (!piece.empty()) {
      const std::size_t space = piece.find(' ');
      if (space == std::string_view::npos) {
        errors_.push_back(InvalidAttributeError{"Invalid attribute", std::string(piece), element});
      } else {
        const std::string_view name = piece.substr(0, space);
        auto result = evaluate(piece.substr(space + 1));
        if (!result) {
          errors_.push_back(result.error());
        } else if (!result->IsText() && !result->IsNull()) {
          errors_.push_back(unsupportedValue(element, *result));
        } else {
          // Null gives an empty value, so the attribute is still written rather than dropped.
          const std::string_view text = result->IsText() ? result->Text() : "";
          noteChange(reparse::AttributeStays(*element, name, text));
          // Removing first leaves one attribute of this name, which moves to the end of the list.
          element->RemoveAttributes(name);
          element->AppendAttribute(name, text);
        }
      }
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace zarn::engine

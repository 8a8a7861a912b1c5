// Mirroring the selected option of a select into its selectedcontent
// element while the tree is built.
#include <algorithm>

#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/parser/tree-builder.h"

namespace zarn::html {

// A select with a selectedcontent element shows a copy of its selected
// option there: whenever an option is popped off the stack, and it is the
// selected one, its children are cloned into the selectedcontent.

namespace {

// The select an option belongs to: its nearest select ancestor, unless a
// datalist, hr or option, or a second optgroup, comes first.
HtmlNode* optionSelect(const HtmlNode* option) {
  bool sawOptgroup = false;
  std::size_t steps = 0;
  for (HtmlNode* node = option->parent(); node != nullptr && steps <= kMaxOpenElements;
       node = node->parent(), ++steps) {
    if (node->ns() != Namespace::Html) continue;
    switch (node->tag()) {
      case Tag::Datalist:
      case Tag::Hr:
      case Tag::Option:
        return nullptr;
      case Tag::Optgroup:
        if (sawOptgroup) return nullptr;
        sawOptgroup = true;
        break;
      case Tag::Select:
        return node;
      default:
        break;
    }
  }
  return nullptr;
}

HtmlNode* nearestSelect(const HtmlNode* node) {
  std::size_t steps = 0;
  for (HtmlNode* up = node->parent(); up != nullptr && steps <= kMaxOpenElements;
       up = up->parent(), ++steps) {
    if (up->IsHtml(Tag::Select)) return up;
  }
  return nullptr;
}

}  // namespace

TreeBuilder::SelectState* TreeBuilder::selectStateFor(const HtmlNode* option) {
  HtmlNode* select = optionSelect(option);
  if (select == nullptr) return nullptr;
  auto it = selects_.find(select);
  return it == selects_.end() ? nullptr : &it->second;
}

void TreeBuilder::noteSelectElement(HtmlNode* element) {
  if (element->tag() == Tag::Selectedcontent) {
    HtmlNode* select = nearestSelect(element);
    if (select == nullptr || select->HasAttribute("multiple")) return;
    if (selects_.contains(select)) return;
    SelectState state;
    state.select = select;
    state.selectedContent = element;
    // Options already in the select decide which later one is selected.
    for (HtmlNode* node = NextInTree(select, select); node != nullptr; node = NextInTree(node, select)) {
      if (!node->IsHtml(Tag::Option)) continue;
      if (state.firstOption == nullptr && !node->HasAttribute("disabled")) state.firstOption = node;
      if (node->HasAttribute("selected")) state.sawSelected = true;
    }
    selects_.emplace(select, state);
    return;
  }
  if (selects_.empty() || element->tag() != Tag::Option) return;
  SelectState* state = selectStateFor(element);
  if (state == nullptr) return;
  if (state->firstOption == nullptr && !element->HasAttribute("disabled")) state->firstOption = element;
}

void TreeBuilder::optionPopped(HtmlNode* option) {
  SelectState* state = selectStateFor(option);
  if (state == nullptr) return;
  bool selected = false;
  if (option->HasAttribute("selected")) {
    selected = true;
    state->sawSelected = true;
  } else {
    selected = !state->sawSelected && state->firstOption == option;
  }
  if (!selected) return;
  HtmlNode* target = state->selectedContent;
  // The copies must not nest deeper than the parser would.
  std::size_t targetDepth = 0;
  for (const HtmlNode* up = target; up != nullptr; up = up->parent()) ++targetDepth;
  std::size_t optionDepth = 0;
  for (const HtmlNode* up = option; up != nullptr; up = up->parent()) ++optionDepth;
  std::size_t deepest = optionDepth;
  std::size_t depth = optionDepth;
  for (const HtmlNode* node = option->firstChild(); node != nullptr;) {
    ++depth;
    deepest = std::max(deepest, depth);
    if (node->firstChild() != nullptr) {
      node = node->firstChild();
      continue;
    }
    --depth;
    while (node != option && node->nextSibling() == nullptr) {
      node = node->parent();
      --depth;
    }
    node = node == option ? nullptr : node->nextSibling();
  }
  if (targetDepth + (deepest - optionDepth) > kMaxOpenElements + 1) return;
  while (target->firstChild() != nullptr) target->RemoveChild(target->firstChild());
  for (HtmlNode* child = option->firstChild(); child != nullptr; child = child->nextSibling()) {
    target->AppendChild(document_.CloneNode(child));
  }
}

}  // namespace zarn::html

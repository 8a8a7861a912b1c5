// Mirroring the selected option of a select into its selectedcontent
// element while the tree is built.
#include <algorithm>

#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/parser/tree-builder.h"

namespace zarn::html {

// A select with a selectedcontent element shows a copy of its selected
// option there: whenever an option is popped off the stack, and it is the
// selected one, its children are cloned into the selectedcontent, in place
// of what it held. Only the select's first selectedcontent counts, and not
// when it is disabled: inside an option, inside another selectedcontent or
// below a second select. A copy must never take part in choosing, or feed
// itself: options inside a selectedcontent belong to no select, and a
// selectedcontent inside the option it would copy is disabled. So parsing
// what a parse wrote makes the same copy again.

namespace {

// The select an option belongs to: its nearest select ancestor, unless a
// datalist, hr, option or selectedcontent, or a second optgroup, comes
// first.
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
      case Tag::Selectedcontent:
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

// The nearest select ancestor of a selectedcontent, and whether the
// selectedcontent is disabled: an option or selectedcontent above it, or a
// second select.
HtmlNode* nearestSelect(const HtmlNode* node, bool& disabled) {
  HtmlNode* nearest = nullptr;
  disabled = false;
  std::size_t steps = 0;
  for (HtmlNode* up = node->parent(); up != nullptr && steps <= kMaxOpenElements;
       up = up->parent(), ++steps) {
    if (up->ns() != Namespace::Html) continue;
    if (up->tag() == Tag::Option || up->tag() == Tag::Selectedcontent) disabled = true;
    if (up->tag() == Tag::Select) {
      if (nearest != nullptr) disabled = true;
      if (nearest == nullptr) nearest = up;
    }
  }
  return nearest;
}

// Elements that a copy may hold: phrasing elements without an end-tag
// rule of their own that could reach past the selectedcontent (buttons,
// links, form controls, nobr, ruby parts, raw-text and foreign elements
// all can), and div. Elements of unknown names are ordinary too.
bool copiesInPlace(const HtmlNode& element) {
  if (element.ns() != Namespace::Html) return false;
  switch (element.tag()) {
    case Tag::Unknown:
    case Tag::Abbr:
    case Tag::B:
    case Tag::Bdi:
    case Tag::Bdo:
    case Tag::Br:
    case Tag::Cite:
    case Tag::Code:
    case Tag::Data:
    case Tag::Del:
    case Tag::Dfn:
    case Tag::Div:
    case Tag::Em:
    case Tag::I:
    case Tag::Img:
    case Tag::Ins:
    case Tag::Kbd:
    case Tag::Mark:
    case Tag::Q:
    case Tag::S:
    case Tag::Samp:
    case Tag::Small:
    case Tag::Span:
    case Tag::Strong:
    case Tag::Sub:
    case Tag::Sup:
    case Tag::Time:
    case Tag::U:
    case Tag::Var:
    case Tag::Wbr:
      return true;
    default:
      return false;
  }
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
    bool disabled = false;
    HtmlNode* select = nearestSelect(element, disabled);
    if (select == nullptr || select->HasAttribute("multiple")) return;
    if (selects_.contains(select)) return;
    SelectState state;
    state.select = select;
    // A disabled first selectedcontent leaves the select without a copy.
    state.selectedContent = disabled ? nullptr : element;
    // Options already in the select decide which later one is selected.
    for (HtmlNode* node = NextInTree(select, select); node != nullptr; node = NextInTree(node, select)) {
      if (!node->IsHtml(Tag::Option) || optionSelect(node) != select) continue;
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
  if (!selected || state->selectedContent == nullptr) return;
  HtmlNode* target = state->selectedContent;
  // The copies must not nest deeper than the parser would.
  std::size_t targetDepth = 0;
  for (const HtmlNode* up = target; up != nullptr; up = up->parent()) ++targetDepth;
  std::size_t optionDepth = 0;
  for (const HtmlNode* up = option; up != nullptr; up = up->parent()) ++optionDepth;
  std::size_t deepest = optionDepth;
  std::size_t depth = optionDepth;
  // Written out and parsed again, the copy must come back inside the
  // selectedcontent: an option holding anything else is not copied, and
  // the selectedcontent keeps what it holds.
  for (const HtmlNode* node = option->firstChild(); node != nullptr;) {
    if (node->IsElement() && !copiesInPlace(*node)) return;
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

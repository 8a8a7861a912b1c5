// The list of active formatting elements: pushing with the three-of-a-kind
// limit, reconstruction, and the adoption agency algorithm that repairs
// misnested formatting end tags.
#include <algorithm>
#include <vector>

#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/parser/tree-builder.h"

namespace zarn::html {
namespace {

// Entries kept after the last marker. Real pages stay far below; the limit
// bounds the work (and the number of copies) each reconstruction can make
// on hostile input.
constexpr std::size_t kMaxFormattingEntries = 32;

// The "not found" result of the index searches: the largest size_t, which no real index reaches.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Lists up to this size are compared pairwise; longer ones sorted, so that
// a tag with many attributes costs n log n, not n squared.
constexpr std::size_t kPairwiseAttributes = 16;

// Orders by namespace, key and value, the same three fields that sameAttributes compares. Leaving
// one out could let equal lists sort differently and compare as unequal.
bool attributeLess(const Attribute* a, const Attribute* b) {
  if (a->ns != b->ns) return a->ns < b->ns;
  if (a->key != b->key) return a->key < b->key;
  return a->value < b->value;
}

// Compares attributes without regard to their order, so <b id=x class=y> equals <b class=y id=x>.
bool sameAttributes(const HtmlNode* a, const HtmlNode* b) {
  const AttributeList left = a->attributes();
  const AttributeList right = b->attributes();
  if (left.size() != right.size()) return false;
  if (left.begin() == right.begin()) return true;  // a copy shares its original's list
  auto equal = [](const Attribute& x, const Attribute& y) {
    return x.ns == y.ns && x.key == y.key && x.value == y.value;
  };
  // With equal sizes, finding each left attribute on the right is enough as long as no list
  // repeats an attribute.
  if (left.size() <= kPairwiseAttributes) {
    return std::all_of(left.begin(), left.end(), [&](const Attribute& attribute) {
      return std::any_of(right.begin(), right.end(),
                         [&](const Attribute& other) { return equal(attribute, other); });
    });
  }
  std::vector<const Attribute*> sortedLeft;
  std::vector<const Attribute*> sortedRight;
  for (const Attribute& attribute : left) sortedLeft.push_back(&attribute);
  for (const Attribute& attribute : right) sortedRight.push_back(&attribute);
  std::sort(sortedLeft.begin(), sortedLeft.end(), attributeLess);
  std::sort(sortedRight.begin(), sortedRight.end(), attributeLess);
  return std::equal(sortedLeft.begin(), sortedLeft.end(), sortedRight.begin(),
                    [&](const Attribute* x, const Attribute* y) { return equal(*x, *y); });
}

bool sameElementKind(const HtmlNode* a, const HtmlNode* b) {
  return a->ns() == b->ns() && a->data() == b->data() && sameAttributes(a, b);
}

}  // namespace

// Adds an element after the last marker, a null entry. Room is made before the push: a fourth
// element of the same kind evicts the earliest of the three, otherwise a full run loses its oldest
// entry.
void TreeBuilder::pushFormatting(HtmlNode* element) {
  std::size_t first = formatting_.size();
  while (first > 0 && formatting_[first - 1] != nullptr) --first;
  std::size_t same = 0;
  std::size_t earliestSame = kNone;
  // Runs backwards, so earliestSame ends at the lowest matching index.
  for (std::size_t i = formatting_.size(); i-- > first;) {
    if (sameElementKind(formatting_[i], element)) {
      ++same;
      earliestSame = i;
    }
  }
  if (same >= 3) {
    formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliestSame));
  } else if (formatting_.size() - first >= kMaxFormattingEntries) {
    formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(first));
  }
  formatting_.push_back(element);
}

// Removes the marker too; without a marker the whole list is emptied.
void TreeBuilder::clearFormattingToLastMarker() {
  while (!formatting_.empty()) {
    const HtmlNode* entry = formatting_.back();
    formatting_.pop_back();
    if (entry == nullptr) return;
  }
}

// Searches from the end and stops at a marker, so an element that lies before the last marker
// counts as absent.
std::size_t TreeBuilder::formattingIndex(const HtmlNode* element) const {
  for (std::size_t i = formatting_.size(); i-- > 0;) {
    if (formatting_[i] == nullptr) return kNone;
    if (formatting_[i] == element) return i;
  }
  return kNone;
}

void TreeBuilder::removeFromFormatting(const HtmlNode* element) {
  const std::size_t at = formattingIndex(element);
  if (at != kNone) formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(at));
}

HtmlNode* TreeBuilder::formattingAfterLastMarker(Tag tag) const {
  for (std::size_t i = formatting_.size(); i-- > 0;) {
    HtmlNode* entry = formatting_[i];
    if (entry == nullptr) return nullptr;
    if (entry->IsHtml(tag)) return entry;
  }
  return nullptr;
}

// Reopens formatting elements that are listed but no longer open. If b and i were both closed by
// the end of a paragraph, the next text gets a copy of b with a copy of i inside it.
void TreeBuilder::reconstructFormatting() {
  if (formatting_.empty()) return;
  const HtmlNode* last = formatting_.back();
  if (last == nullptr || isOnStack(last)) return;
  std::size_t i = formatting_.size() - 1;
  // Steps back to the earliest entry of the closed run; a marker or an entry still open ends it.
  while (i > 0) {
    const HtmlNode* entry = formatting_[i - 1];
    if (entry == nullptr || isOnStack(entry)) break;
    --i;
  }
  for (; i < formatting_.size(); ++i) {
    // At the nesting cap a copy would only replace the one made before it.
    if (open_.size() >= kMaxOpenElements) return;
    HtmlNode* copy = document_.copyNode(formatting_[i]);
    insertAt(appropriatePlace(), copy);
    push(copy);
    // The copy takes over the entry, so later searches and end tags find the element that is
    // really open.
    formatting_[i] = copy;
  }
}

// Returns false when no listed element matches, leaving the end tag to the caller. For
// <b>1<p>2</b>, with b and p open, p moves out beside b, and its content goes into a copy of b
// within p. The second pass finds that copy with no special element above it, and closes it.
bool TreeBuilder::adoptionAgency(const Token& token) {
  HtmlNode* current = currentNode();
  if (current != nullptr && current->IsHtml(token.tag) && formattingIndex(current) == kNone) {
    pop();
    return true;
  }
  for (int outer = 0; outer < 8; ++outer) {
    HtmlNode* formattingElement = formattingAfterLastMarker(token.tag);
    if (formattingElement == nullptr) return false;
    std::size_t feStack = kNone;
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (open_[i] == formattingElement) {
        feStack = i;
        break;
      }
    }
    // Listed but no longer open: only the stale entry is left to drop.
    if (feStack == kNone) {
      removeFromFormatting(formattingElement);
      return true;
    }
    // Open but out of scope: the end tag is ignored, and the list and the stack stay as they are.
    if (!inScopeNode(formattingElement)) return true;

    std::size_t fbStack = kNone;
    // Looks for the special element nearest to the formatting element, which is the topmost block
    // in the tree that it wrongly encloses.
    for (std::size_t i = feStack + 1; i < open_.size(); ++i) {
      if (IsSpecial(open_[i])) {
        fbStack = i;
        break;
      }
    }
    if (fbStack == kNone) {
      popUntilNode(formattingElement);
      removeFromFormatting(formattingElement);
      return true;
    }
    HtmlNode* furthestBlock = open_[fbStack];
    HtmlNode* commonAncestor = open_[feStack - (feStack > 0 ? 1 : 0)];
    // Where the replacement will go, counted while the formatting element is still listed. The
    // index exists, because the element was found after the last marker.
    std::size_t bookmark = formattingIndex(formattingElement) + 1;

    HtmlNode* lastNode = furthestBlock;
    std::size_t nodeStack = fbStack;
    // Climbs the stack from the furthest block to the formatting element. It must meet that
    // element before index 0 is passed, as feStack is below fbStack.
    for (int inner = 1;; ++inner) {
      --nodeStack;
      HtmlNode* node = open_[nodeStack];
      if (node == formattingElement) break;
      std::size_t nodeEntry = formattingIndex(node);
      // From the fourth node on, nodes lose their list entry and so leave the stack too, which
      // bounds the copies made per pass.
      if (inner > 3 && nodeEntry != kNone) {
        formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(nodeEntry));
        // Erasing an earlier entry shifts the rest down by one, and the bookmark has to follow.
        if (nodeEntry < bookmark) --bookmark;
        nodeEntry = kNone;
      }
      if (nodeEntry == kNone) {
        countOnStack(node, -1);
        // Entries above move down, so the next decrement still reaches the neighbour below.
        open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(nodeStack));
        continue;
      }
      HtmlNode* copy = document_.copyNode(node);
      formatting_[nodeEntry] = copy;
      // The copy takes the same stack slot, so neither the positions nor the number of open
      // elements change.
      open_[nodeStack] = copy;
      node = copy;
      // On the first copy, the bookmark moves just behind it, so that the replacement is listed
      // after it.
      if (lastNode == furthestBlock) bookmark = nodeEntry + 1;
      lastNode->Detach();
      node->AppendChild(lastNode);
      lastNode = node;
    }

    lastNode->Detach();
    insertAt(appropriatePlace(commonAncestor), lastNode);

    HtmlNode* replacement = document_.copyNode(formattingElement);
    while (HtmlNode* child = furthestBlock->firstChild()) {
      furthestBlock->RemoveChild(child);
      replacement->AppendChild(child);
    }
    furthestBlock->AppendChild(replacement);

    const std::size_t feEntry = formattingIndex(formattingElement);
    if (feEntry != kNone) {
      formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(feEntry));
      // With entries a, b and a as the formatting element, the bookmark is 1 and drops to 0, so
      // the replacement takes the old place of a.
      if (feEntry < bookmark) --bookmark;
    }
    bookmark = std::min(bookmark, formatting_.size());
    formatting_.insert(formatting_.begin() + static_cast<std::ptrdiff_t>(bookmark), replacement);

    removeFromStack(formattingElement);
    // Searched afresh, because the removals above have shifted the stack. The replacement goes
    // directly above the furthest block, matching its place as that block's child.
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (open_[i] == furthestBlock) {
        open_.insert(open_.begin() + static_cast<std::ptrdiff_t>(i + 1), replacement);
        countOnStack(replacement, 1);
        break;
      }
    }
  }
  return true;
}

}  // namespace zarn::html

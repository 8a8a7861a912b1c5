/*
 * Exercises the HTML node tree on documents built inside the tests, then the memory budget that
 * reads a document's footprint. Trees are made from detached nodes, linked, moved or cloned, and
 * compared through a one-line text form of the subtree. Much of the checking concerns the arena:
 * views taken earlier must keep their bytes, and clones that share texts or attribute arrays must
 * part on the first change. Nodes are never freed here; they go with their local Document at the
 * end of the test.
 */
#include "libraries/markup/html/node/node.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory_resource>
#include <string>
#include <vector>

#include "libraries/markup/html/node/budget.h"

namespace zarn::html {
namespace {

// Tag names and texts of the subtree in document order, e.g. "div(p(#a)#b)".
std::string shape(const HtmlNode* node) {
  // Walks with parent and sibling links instead of recursion. A node without children gets no
  // parentheses, so an empty p prints as "p".
  std::string out;
  const HtmlNode* root = node;
  const HtmlNode* current = node;
  while (current != nullptr) {
    out += current->IsText() ? "#" + std::string(current->data()) : std::string(current->data());
    if (current->firstChild() != nullptr) {
      out += '(';
      current = current->firstChild();
      continue;
    }
    // Each step up closes one parenthesis. For a div holding #a, #b and an empty p, the walk
    // writes "div(#a#bp", climbs once from p and ends with "div(#a#bp)".
    while (current != root && current->nextSibling() == nullptr) {
      current = current->parent();
      out += ')';
    }
    // Stopping here before taking a sibling keeps the walk inside the subtree, also when the
    // starting node has siblings of its own.
    if (current == root) break;
    current = current->nextSibling();
  }
  return out;
}

TEST(NodeTest, TagCodes) {
  EXPECT_EQ(LookupTag("div"), Tag::Div);
  EXPECT_EQ(LookupTag("annotation-xml"), Tag::AnnotationXml);
  EXPECT_EQ(LookupTag("vorlin-datatable"), Tag::Unknown);
  EXPECT_EQ(TagName(Tag::Table), "table");
  EXPECT_EQ(TagName(Tag::Unknown), "");
}

TEST(NodeTest, InsertRemoveAndReinsertDetachedNodes) {
  Document document;
  HtmlNode* div = document.CreateElement("div");
  HtmlNode* a = document.CreateText("a");
  HtmlNode* b = document.CreateText("b");
  HtmlNode* p = document.CreateElement("p");
  document.root()->AppendChild(div);
  div->AppendChild(b);
  div->InsertBefore(a, b);
  // A null reference appends, so p lands behind b although nothing names the end of the list.
  div->InsertBefore(p, nullptr);
  EXPECT_EQ(shape(div), "div(#a#bp)");

  // Wrap the text "a" into the paragraph, the way text extraction moves a
  // text node into a new span.
  div->RemoveChild(a);
  // Detached means no parent and no sibling links. AppendChild below requires that state, so the
  // removal has to clear all three.
  EXPECT_TRUE(a->IsDetached());
  p->AppendChild(a);
  EXPECT_EQ(shape(div), "div(#bp(#a))");

  // The subtree moves with its top node: #a stays under p while p is out of the tree and is back
  // in place after the InsertBefore below.
  p->Detach();
  EXPECT_EQ(shape(div), "div(#b)");
  div->InsertBefore(p, b);
  EXPECT_EQ(shape(div), "div(p(#a)#b)");
  EXPECT_EQ(div->firstChild(), p);
  EXPECT_EQ(div->lastChild(), b);
  EXPECT_EQ(b->prevSibling(), p);
}

TEST(NodeTest, AttributesKeepOrderAndDuplicates) {
  Document document;
  HtmlNode* element = document.CreateElement("img");
  element->AppendAttribute("data-zarn-reference", "");
  element->AppendAttribute("src", "a.png");
  element->AppendAttribute("data-zarn-reference", "logo");
  // The first match counts even when its value is empty. The fallback is only for a missing key,
  // as with "alt" below.
  EXPECT_EQ(element->AttributeOr("data-zarn-reference", "none"), "");
  EXPECT_EQ(element->AttributeOr("alt", "none"), "none");
  // The two duplicates lie on both sides of "src", so the removal must close gaps while keeping
  // the survivor.
  EXPECT_EQ(element->RemoveAttributes("data-zarn-reference"), 2u);
  ASSERT_EQ(element->attributes().size(), 1u);
  EXPECT_EQ(element->attributes()[0].key, "src");
}

TEST(NodeTest, CloneIsDeepAndIndependent) {
  Document source;
  HtmlNode* ul = source.CreateElement("ul");
  ul->AppendAttribute("class", "menu");
  for (const char* text : {"one", "two"}) {
    HtmlNode* li = source.CreateElement("li");
    li->AppendChild(source.CreateText(text));
    ul->AppendChild(li);
  }
  Document target;
  HtmlNode* copy = target.CloneNode(ul);
  EXPECT_TRUE(copy->IsDetached());
  EXPECT_EQ(&copy->document(), &target);
  EXPECT_EQ(shape(copy), "ul(li(#one)li(#two))");
  // From here on the copy is changed while the source is checked: neither the new value nor the
  // detached item may show up in ul.
  copy->MutableAttributes().SetValue(0, "changed");
  EXPECT_EQ(copy->AttributeOr("class"), "changed");
  copy->firstChild()->Detach();
  EXPECT_EQ(ul->AttributeOr("class"), "menu");
  EXPECT_EQ(shape(ul), "ul(li(#one)li(#two))");
  EXPECT_EQ(copy->tag(), Tag::Ul);
}

TEST(NodeTest, DeepTreesNeedNoRecursion) {
  // Cloning, walking and destroying a very deep chain must not use the
  // call stack per level.
  Document document;
  HtmlNode* parent = document.root();
  constexpr int kDepth = 200000;
  for (int i = 0; i < kDepth; ++i) {
    HtmlNode* div = document.CreateElement("div");
    parent->AppendChild(div);
    parent = div;
  }
  HtmlNode* copy = document.CloneNode(document.root()->firstChild());
  int depth = 0;
  // The count includes the copy itself, so it equals kDepth. After the deepest node NextInTree
  // climbs the whole chain once, up to the root passed in, and returns null.
  for (HtmlNode* node = copy; node != nullptr; node = NextInTree(node, copy)) ++depth;
  EXPECT_EQ(depth, kDepth);
  // A search without a match has to visit the full chain, so this also covers the depth in
  // FindFirstElement.
  EXPECT_EQ(FindFirstElement(document.root(), Tag::Span), nullptr);
}

// Texts live in the document's arena: appending, replacing and cloning
// never change bytes that an earlier view shows, and long growth by small
// appends stays correct wherever other allocations fall in between.
TEST(NodeTest, TextChangesLeaveEarlierViewsIntact) {
  Document document;
  HtmlNode* text = document.CreateText("ab");
  const std::string_view before = text->data();
  text->MutableData().append("cd");  // extends in place at the arena's end
  EXPECT_EQ(before, "ab");
  EXPECT_EQ(text->data(), "abcd");

  HtmlNode* other = document.CreateText("x");  // the arena's end moves on
  std::string expected = "abcd";
  // Pieces have one to four digits, 6890 characters in all. Every hundredth round puts an
  // attribute into the same arena, so that the text can't simply keep extending at the arena's
  // end.
  for (int i = 0; i < 2000; ++i) {
    const std::string piece = std::to_string(i);
    text->MutableData().append(piece);
    expected += piece;
    if (i % 100 == 0) document.CreateElement("span")->AppendAttribute("class", piece);
  }
  EXPECT_EQ(text->data(), expected);
  EXPECT_EQ(other->data(), "x");

  const std::string_view grown = text->data();
  text->SetData("short");
  EXPECT_EQ(grown, expected);
  EXPECT_EQ(text->data(), "short");
  text->MutableData().clear();
  EXPECT_TRUE(text->data().empty());
  // push_back passes a view of its own parameter, so the character must be copied before the call
  // returns.
  text->MutableData().push_back('z');
  EXPECT_EQ(text->data(), "z");

  // Appending a node's own text to itself.
  text->MutableData().append(text->data()).append(text->data());
  // The second argument is read after the first append has run: "z" becomes "zz", then "zz" is
  // appended to itself.
  EXPECT_EQ(text->data(), "zzzz");
}

TEST(NodeTest, CloneInTheSameDocumentIsIndependent) {
  Document document;
  HtmlNode* p = document.CreateElement("p");
  p->AppendAttribute("title", "t");
  HtmlNode* text = document.CreateText("one");
  p->AppendChild(text);
  HtmlNode* copy = document.CloneNode(p);
  // Both texts start from the same "one". Extending it in place on either side would let one
  // suffix overwrite the other.
  text->MutableData().append(" two");
  copy->firstChild()->MutableData().append(" three");
  copy->MutableAttributes().SetValue(0, "u");
  copy->AppendAttribute("id", "c");
  EXPECT_EQ(shape(p), "p(#one two)");
  EXPECT_EQ(shape(copy), "p(#one three)");
  EXPECT_EQ(p->attributes().size(), 1u);
  EXPECT_EQ(p->AttributeOr("title"), "t");
  EXPECT_EQ(copy->AttributeOr("title"), "u");
  EXPECT_EQ(copy->AttributeOr("id"), "c");

  // A copy shares its source's attribute list until one of them changes
  // it: every change, on either side, leaves the other as it was.
  HtmlNode* a = document.CreateElement("a");
  for (const char* key : {"href", "class", "title"}) a->AppendAttribute(key, key);
  HtmlNode* b = document.CloneNode(a);
  HtmlNode* c = document.CloneNode(a);
  // b and c were cloned before this append, so they must still have three attributes; d is cloned
  // after it and starts with four.
  a->AppendAttribute("id", "x");
  EXPECT_EQ(b->RemoveAttributes("class"), 1u);
  EXPECT_TRUE(c->RemoveFirstAttribute("href"));
  HtmlNode* d = document.CloneNode(a);
  // Reserving on a list still shared with a must give d its own array, or the SetValue that
  // follows would change a too.
  d->MutableAttributes().reserve(10);
  d->MutableAttributes().SetValue(0, "changed");
  auto keys = [](const HtmlNode* node) {
    std::string out;
    for (const Attribute& attribute : node->attributes())
      out += std::string(attribute.key) + "=" + std::string(attribute.value) + " ";
    return out;
  };
  EXPECT_EQ(keys(a), "href=href class=class title=title id=x ");
  EXPECT_EQ(keys(b), "href=href title=title ");
  EXPECT_EQ(keys(c), "class=class title=title ");
  EXPECT_EQ(keys(d), "href=changed class=class title=title id=x ");
}

// Nodes find their document through the chunk they were allocated in: true
// for every node, well past the first chunks and slabs.
TEST(NodeTest, EveryNodeKnowsItsDocument) {
  Document first;
  Document second;
  std::vector<HtmlNode*> nodes;
  for (int i = 0; i < 50000; ++i) {
    nodes.push_back(first.CreateText("a"));
    nodes.push_back(second.CreateElement("div"));
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Creation alternated between the documents, so even indexes belong to the first and odd ones
    // to the second.
    ASSERT_EQ(&nodes[i]->document(), i % 2 == 0 ? &first : &second) << i;
  }
}

TEST(NodeTest, AttributeListsGrowAndShrinkInOrder) {
  Document document;
  HtmlNode* element = document.CreateElement("x-many");
  // Keys a0 to a9 come ten times each, with the running number as value: a3 holds 3, 13, 23 and so
  // on.
  for (int i = 0; i < 100; ++i) element->AppendAttribute("a" + std::to_string(i % 10), std::to_string(i));
  ASSERT_EQ(element->attributes().size(), 100u);
  EXPECT_EQ(element->AttributeOr("a3"), "3");
  EXPECT_TRUE(element->RemoveFirstAttribute("a3"));
  EXPECT_EQ(element->AttributeOr("a3"), "13");
  // One a3 is already gone, so 100 - 1 - 10 leaves 89, and the list now starts a1, a2, a4.
  EXPECT_EQ(element->RemoveAttributes("a0"), 10u);
  ASSERT_EQ(element->attributes().size(), 89u);
  EXPECT_EQ(element->attributes()[0].key, "a1");
  EXPECT_EQ(element->attributes()[1].key, "a2");
  EXPECT_EQ(element->attributes()[2].key, "a4");
  EXPECT_EQ(element->attributes().back().value, "99");
  element->MutableAttributes().reserve(200);
  EXPECT_EQ(element->attributes()[2].value, "4");
  EXPECT_FALSE(element->RemoveFirstAttribute("missing"));
  EXPECT_EQ(element->RemoveAttributes("missing"), 0u);
}

// Known tag names are not copied; other names, long texts and strings made
// with the document's memory resource live in the arena.
TEST(NodeTest, NamesAndLongTexts) {
  Document document;
  // Compares addresses, not characters: equal pointers show that the element views the static name
  // table.
  EXPECT_EQ(document.CreateElement("table")->data().data(), TagName(Tag::Table).data());
  HtmlNode* custom = document.CreateElement("vorlin-datatable");
  EXPECT_EQ(custom->data(), "vorlin-datatable");
  EXPECT_EQ(custom->tag(), Tag::Unknown);
  // The tag is given explicitly because LookupTag expects lower-case names, while this SVG name
  // keeps its capitals.
  HtmlNode* svg = document.CreateElement("foreignObject", Tag::Foreignobject, Namespace::Svg);
  EXPECT_EQ(svg->data(), "foreignObject");

  const std::string big(3 << 20, 'q');
  HtmlNode* text = document.CreateText(big);
  EXPECT_EQ(text->data(), big);
  std::pmr::string arenaString("held by the document", document.resource());
  // Growing leaves the string's earlier buffer in the arena, since the resource's deallocate does
  // nothing. The size is 20 + 1000 characters.
  arenaString.append(1000, '!');
  EXPECT_EQ(arenaString.size(), 1020u);

  Document other;
  HtmlNode* copy = other.CloneNode(custom);
  EXPECT_EQ(copy->data(), "vorlin-datatable");
  // A clone in another document needs its own bytes, as the source's arena may be destroyed first.
  EXPECT_NE(copy->data().data(), custom->data().data());
}

}  // namespace
}  // namespace zarn::html

namespace zarn::html {
namespace {

TEST(MemoryBudgetTest, LimitFootprintAndMessage) {
  EXPECT_EQ(MemoryBudget(1000).Limit(), 64000 + (std::size_t{64} << 20));
  // Multiplying this input by 64 would overflow, so the limit must stop at the largest size
  // instead of wrapping to a small one.
  EXPECT_EQ(MemoryBudget(std::numeric_limits<std::size_t>::max() / 2).Limit(),
            std::numeric_limits<std::size_t>::max());
  // 2334 * 64 bytes plus 64 MiB is about 64.14 MiB, which the message rounds up to 65.
  EXPECT_EQ(MemoryBudget(2334).ExceededError("page a.html").message,
            "memory budget of 65 MiB (64 times the input of 2334 bytes plus 64 MiB) exceeded by page a.html");

  // Nodes and texts count; a budget sees a document past it.
  Document document;
  const std::size_t empty = document.Footprint();
  const MemoryBudget small(0);
  // With 64 KiB per text, about 1024 texts reach the 64 MiB limit of an empty input. The cap of
  // 2000 ends the loop even if the budget never reports an excess.
  for (int i = 0; i < 2000 && !small.Exceeded(document); ++i) {
    document.root()->AppendChild(document.CreateText(std::string(64 << 10, 'x')));
  }
  EXPECT_GT(document.Footprint(), empty);
  EXPECT_TRUE(small.Exceeded(document));
  // The budget is checked before each text, so this bounds how far a single step may carry the
  // footprint past the limit.
  EXPECT_LT(document.Footprint(), small.Limit() + (std::size_t{1} << 20));
}

}  // namespace
}  // namespace zarn::html

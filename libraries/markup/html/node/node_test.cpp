#include "libraries/markup/html/node/node.h"

#include <gtest/gtest.h>

#include <string>

namespace zarn::html {
namespace {

// Tag names and texts of the subtree in document order, e.g. "div(p(#a)#b)".
std::string shape(const HtmlNode* node) {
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
    while (current != root && current->nextSibling() == nullptr) {
      current = current->parent();
      out += ')';
    }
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
  div->InsertBefore(p, nullptr);
  EXPECT_EQ(shape(div), "div(#a#bp)");

  // Wrap the text "a" into the paragraph, the way text extraction moves a
  // text node into a new span.
  div->RemoveChild(a);
  EXPECT_TRUE(a->IsDetached());
  p->AppendChild(a);
  EXPECT_EQ(shape(div), "div(#bp(#a))");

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
  EXPECT_EQ(element->AttributeOr("data-zarn-reference", "none"), "");
  EXPECT_EQ(element->AttributeOr("alt", "none"), "none");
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
  copy->MutableAttributes()[0].value = "changed";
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
  for (HtmlNode* node = copy; node != nullptr; node = NextInTree(node, copy)) ++depth;
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(FindFirstElement(document.root(), Tag::Span), nullptr);
}

}  // namespace
}  // namespace zarn::html

// Fuzz target: parse a whole document, serialise it, parse the output and
// serialise again. The second serialisation must equal the first. A few
// tree shapes that the tree builder makes cannot come back from any
// serialisation (see hasUnstableShape); for those the second and the third
// serialisation must be equal instead. A mismatch traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "libraries/markup/html/node/node.h"
#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/serializer/serializer.h"

namespace {

using zarn::html::HtmlNode;
using zarn::html::Namespace;
using zarn::html::Tag;

// Elements that parsing markup never nests inside an element of the same
// name, although the tree builder can leave them so (formatting elements
// rebuilt inside a table, a form or p reached through a table).
constexpr Tag kNeverSelfNested[] = {Tag::A, Tag::Nobr, Tag::Form, Tag::P};

bool hasSameAncestor(const HtmlNode& element) {
  for (const HtmlNode* up = element.parent(); up != nullptr; up = up->parent()) {
    if (up->IsHtml(element.tag())) return true;
  }
  return false;
}

// Whether the tree has a shape whose serialisation parses back differently:
// a plaintext element (it has no end tag, so everything written after its
// start tag becomes its text); script text holding "<!--" (an escaped
// "<script" inside it keeps the written "</script>" from closing it); an
// element of kNeverSelfNested inside one of its own name.
bool hasUnstableShape(const HtmlNode& root) {
  for (const HtmlNode* node = root.firstChild(); node != nullptr; node = zarn::html::NextInTree(node, &root)) {
    if (!node->IsElement() || node->ns() != Namespace::Html) continue;
    if (node->tag() == Tag::Plaintext) return true;
    if (node->tag() == Tag::Script) {
      for (const HtmlNode* child = node->firstChild(); child != nullptr; child = child->nextSibling()) {
        if (child->IsText() && child->data().find("<!--") != std::string_view::npos) return true;
      }
      continue;
    }
    for (Tag tag : kNeverSelfNested) {
      if (node->tag() == tag && hasSameAncestor(*node)) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::unique_ptr<zarn::html::Document> first = zarn::html::ParseDocument(input);
  const std::string once = zarn::html::Render(*first->root());
  const std::string twice = zarn::html::Render(*zarn::html::ParseDocument(once)->root());
  if (once == twice) return 0;
  if (!hasUnstableShape(*first->root())) __builtin_trap();
  const std::string thrice = zarn::html::Render(*zarn::html::ParseDocument(twice)->root());
  if (twice != thrice) __builtin_trap();
  return 0;
}

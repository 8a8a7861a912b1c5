// Fuzz target: parse a whole document, serialise it, parse the output and
// serialise again. The second serialisation must equal the first. A few
// tree shapes that the tree builder makes cannot come back from any
// serialisation (see unstableShape); for those, parsing and serialising
// again must settle within a number of passes (see maxPasses): two
// serialisations in a row equal, or, where text grows on every pass (see
// Shape::Growing), the earlier one beginning the later one. A mismatch
// traps.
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

bool hasAncestor(const HtmlNode& element, Tag tag) {
  for (const HtmlNode* up = element.parent(); up != nullptr; up = up->parent()) {
    if (up->IsHtml(tag)) return true;
  }
  return false;
}

bool isHeading(Tag tag) {
  return tag == Tag::H1 || tag == Tag::H2 || tag == Tag::H3 || tag == Tag::H4 || tag == Tag::H5 ||
         tag == Tag::H6;
}

// Whether `element` is a heading right inside a heading, which a heading
// start tag closes when it is the current node; the adoption agency can
// leave them nested.
bool closesParent(const HtmlNode& element) {
  const HtmlNode* parent = element.parent();
  return parent != nullptr && parent->IsElement() && parent->ns() == Namespace::Html &&
         isHeading(element.tag()) && isHeading(parent->tag());
}

// Whether an li has an li above it, or a dd or dt a dd or dt: their start
// tags close such an element unless a special element stands between, and
// the tree builder can leave them nested when that element is popped
// before the start tag comes (a noscript closed with the p around it).
bool insideOwnKind(const HtmlNode& element) {
  if (element.tag() == Tag::Li) return hasAncestor(element, Tag::Li);
  if (element.tag() == Tag::Dd || element.tag() == Tag::Dt) {
    return hasAncestor(element, Tag::Dd) || hasAncestor(element, Tag::Dt);
  }
  return false;
}

bool isWhitespace(std::string_view text) {
  return text.find_first_not_of(" \t\n\f\r") == std::string_view::npos;
}

bool hasContentBefore(const HtmlNode& node) {
  const HtmlNode* before = node.prevSibling();
  return before != nullptr && (before->IsElement() || (before->IsText() && !isWhitespace(before->data())));
}

bool equalsAsciiCaseless(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Whether HTML start tags inside `element`, a foreign element, make HTML
// elements: the MathML text integration points, an annotation-xml that
// holds HTML, and the SVG elements that hold HTML.
bool takesHtml(const HtmlNode& element) {
  const std::string_view name = element.data();
  if (element.ns() == Namespace::MathMl) {
    for (std::string_view point : {"mi", "mo", "mn", "ms", "mtext"}) {
      if (name == point) return true;
    }
    if (name != "annotation-xml") return false;
    const auto* encoding = element.FindAttribute("encoding");
    return encoding != nullptr && (equalsAsciiCaseless(encoding->value, "text/html") ||
                                   equalsAsciiCaseless(encoding->value, "application/xhtml+xml"));
  }
  return equalsAsciiCaseless(name, "foreignobject") || name == "desc" || name == "title";
}

// Whether an HTML element sits right inside a foreign element that does not
// take HTML. The tree builder leaves one there when it rebuilds a
// formatting element (an svg start tag in an annotation-xml is processed as
// in the body, which reconstructs the active formatting elements first);
// written out, its start tag either breaks out of the foreign content or
// becomes a foreign element.
bool htmlInForeign(const HtmlNode& element) {
  const HtmlNode* parent = element.parent();
  return parent != nullptr && parent->IsElement() && parent->ns() != Namespace::Html && !takesHtml(*parent);
}

// Unstable: the tree changes once or a few times and then stays. Growing:
// an element without a working end tag takes everything written after its
// start tag as its text, so each pass adds the end tags written after it.
enum class Shape { Stable, Unstable, Growing };

// The adoption agency moves a misnested formatting element only a few
// levels per parse (its loops are bounded), so a deep chain of misnested
// elements settles after a number of passes that grows with its depth: at
// most one pass per eight bytes of input here, plus a few.
std::size_t maxPasses(std::size_t inputSize) { return 8 + inputSize / 8; }

// Whether the tree has a shape whose serialisation parses back differently:
// a plaintext element (it has no end tag, so everything written after its
// start tag becomes its text); script text holding "<!--" (an escaped
// "<script" inside it keeps the written "</script>" from closing it); an
// element of kNeverSelfNested inside one of its own name; an element right
// inside one that its start tag would have closed (see closesParent and
// insideOwnKind); a
// table inside a
// p, which only quirks mode allows (a doctype that forces quirks mode is
// written back as "<!DOCTYPE html>", which does not); content in front of a
// table, where misplaced table content is moved to (foster parenting puts
// it in places that the rules for the same markup outside a table do not);
// an element right inside html other than head, body and frameset (a
// formatting element rebuilt after a frameset, which markup after a
// frameset cannot make); an HTML element right inside a foreign element
// that does not take HTML (see htmlInForeign).
Shape unstableShape(const HtmlNode& root) {
  Shape shape = Shape::Stable;
  for (const HtmlNode* node = root.firstChild(); node != nullptr;
       node = zarn::html::NextInTree(node, &root)) {
    if (!node->IsElement() || node->ns() != Namespace::Html) continue;
    if (node->tag() == Tag::Plaintext) return Shape::Growing;
    if (node->tag() == Tag::Script) {
      for (const HtmlNode* child = node->firstChild(); child != nullptr; child = child->nextSibling()) {
        if (child->IsText() && child->data().find("<!--") != std::string_view::npos) return Shape::Growing;
      }
      continue;
    }
    if (closesParent(*node) || insideOwnKind(*node) || htmlInForeign(*node)) shape = Shape::Unstable;
    for (Tag tag : kNeverSelfNested) {
      if (node->tag() == tag && hasAncestor(*node, tag)) shape = Shape::Unstable;
    }
    if (node->parent() != nullptr && node->parent()->IsHtml(Tag::Html) && !node->IsHtml(Tag::Head) &&
        !node->IsHtml(Tag::Body) && !node->IsHtml(Tag::Frameset)) {
      shape = Shape::Unstable;
    }
    if (node->tag() == Tag::Table && (hasAncestor(*node, Tag::P) || hasContentBefore(*node))) {
      shape = Shape::Unstable;
    }
  }
  return shape;
}

std::string renderParsed(std::string_view html) {
  return zarn::html::Render(*zarn::html::ParseDocument(html)->root());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::unique_ptr<zarn::html::Document> first = zarn::html::ParseDocument(input);
  const std::string once = zarn::html::Render(*first->root());
  const std::string twice = renderParsed(once);
  if (once == twice) return 0;
  const Shape shape = unstableShape(*first->root());
  if (shape == Shape::Stable) __builtin_trap();
  std::string previous = twice;
  for (std::size_t pass = 2; pass < maxPasses(size); ++pass) {
    std::string next = renderParsed(previous);
    if (next == previous || (shape == Shape::Growing && next.starts_with(previous))) return 0;
    previous = std::move(next);
  }
  __builtin_trap();
}

// Fuzz target: compile the input as a selector group and match it over a
// small fixed document. The searches must agree with each other: all
// matches below a node are exactly the elements below it that Matches
// accepts with that node as the scope (template contents aside), in
// document order; the first match is the first of them; the
// subtree searches add the root itself when it matches. A disagreement
// traps.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "libraries/markup/html/node/node.h"
#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/selector/selector.h"

namespace {

using zarn::css::Selector;
using zarn::html::HtmlNode;

constexpr std::string_view kPage = R"(<!DOCTYPE html>
<html lang="de"><head><title>Seite</title><meta name="description" content="d"></head>
<body class="home page">
<header id="top"><nav><ul class="menu"><li class="active"><a href="/" hreflang="de">Start</a></li>
<li><a href="/en/" lang="en-GB" title="English">EN</a></li><li></li></ul></nav></header>
<main><h1 data-zarn-reference="willkommen">Willkommen</h1>
<p id="p1" class="lead">Erster <em>Absatz</em> <a href="#x">mehr</a></p><p></p>
<table><thead><tr><th>A</th><th>B</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr>
<tr><td colspan="2">3</td></tr></tbody></table>
<form><input type="checkbox" checked><input type="text" disabled value="v"><select><option selected>o</option></select>
<input type="radio" name="r" checked required><input type="radio" name="r" checked><input type="number" min="1" max="5" value="7">
<input type="email" value="a@b" placeholder="p"><input type="date" value="2024-02-29" step="2" min="2024-01-01"><button>b</button>
<select required><option value="">-</option></select><input type="url" value="http://[::1]:80/"></form>
<template><p id="t">inert</p></template><div dir="auto" lang="de-CH">&#x5D0;<bdi>x</bdi></div>
<div data-replace="path:title"><span>x</span><!-- c --><img src="a.png" alt=""></div></main>
<svg viewBox="0 0 1 1"><g><circle r="1"/></g></svg>
<footer><p>Ende</p></footer></body></html>)";

bool isTemplate(const HtmlNode& node) { return node.IsHtml(zarn::html::Tag::Template); }

// Every element below `root` (root excluded, template contents passed over)
// that the selector accepts with `root` as the scope.
std::vector<HtmlNode*> filterBelow(const Selector& selector, const HtmlNode& root) {
  std::vector<HtmlNode*> found;
  if (isTemplate(root)) return found;
  for (HtmlNode* node = zarn::html::NextInTree(&root, &root); node != nullptr;
       node = zarn::html::NextInTree(node, &root, isTemplate(*node))) {
    if (selector.Matches(*node, &root)) found.push_back(node);
  }
  return found;
}

void checkSearches(const Selector& selector, const HtmlNode& root) {
  const std::vector<HtmlNode*> expected = filterBelow(selector, root);
  if (selector.MatchAll(root) != expected) __builtin_trap();
  if (selector.MatchFirst(root) != (expected.empty() ? nullptr : expected.front())) __builtin_trap();
  std::vector<HtmlNode*> inSubtree = expected;
  if (selector.Matches(root, &root)) inSubtree.insert(inSubtree.begin(), const_cast<HtmlNode*>(&root));
  if (selector.MatchAllInSubtree(root) != inSubtree) __builtin_trap();
  if (selector.MatchFirstInSubtree(root) != (inSubtree.empty() ? nullptr : inSubtree.front()))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::unique_ptr<zarn::html::Document> page = zarn::html::ParseDocument(kPage);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  zarn::Result<Selector> single = Selector::CompileSingle(input);
  zarn::Result<Selector> group = Selector::Compile(input);
  // A single selector is also a group of one.
  if (single && !group) __builtin_trap();
  if (!group) return 0;
  const HtmlNode& root = *page->root();
  checkSearches(*group, root);
  for (const HtmlNode* node = &root; node != nullptr; node = zarn::html::NextInTree(node, &root)) {
    if (node->IsElement() && node->firstChild() != nullptr) checkSearches(*group, *node);
  }
  return 0;
}

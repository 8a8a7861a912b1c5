// HTML serialisation of a node and its subtree.
#pragma once

#include <string>
#include <string_view>

#include "libraries/markup/html/node/node.h"

namespace zarn::html {

// Appends the HTML of `node` (the node itself and its subtree; for a
// document node its children) to `out`.
void Render(const HtmlNode& node, std::string& out);
std::string Render(const HtmlNode& node);
// Appends the first `limit` bytes of what Render(node) appends (all of it
// when it is shorter) without writing more of a large subtree than they
// need; returns whether that was all of it.
bool RenderPrefix(const HtmlNode& node, std::size_t limit, std::string& out);
// Whether Render(node) would give exactly `text`, found without making it.
bool RendersAs(const HtmlNode& node, std::string_view text);

// Appends the HTML of the children of `node` only.
void RenderChildren(const HtmlNode& node, std::string& out);

}  // namespace zarn::html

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
// Whether Render(node) would give exactly `text`, found without making it.
bool RendersAs(const HtmlNode& node, std::string_view text);

// Appends the HTML of the children of `node` only.
void RenderChildren(const HtmlNode& node, std::string& out);

}  // namespace zarn::html

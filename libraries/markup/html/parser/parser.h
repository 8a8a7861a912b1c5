// The HTML5 tree builder (WHATWG HTML, "Tree construction"), with scripting
// disabled: noscript content is parsed as markup.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "libraries/markup/html/node/node.h"

namespace zarn::html {

// Maximum depth of open elements; deeper start tags are inserted at this
// depth (as browsers do), which keeps scope checks bounded.
inline constexpr std::size_t kMaxOpenElements = 512;

// Parses a whole document. html, head and body always exist (body except
// for frameset documents); the doctype is a node. A leading UTF-8 byte
// order mark is dropped, as decoding does. Never fails.
std::unique_ptr<Document> ParseDocument(std::string_view html);

// Parses `html` as a fragment in the context of the element `context`
// (which may belong to any document). The nodes are created in `into` and
// returned detached, in order.
std::vector<HtmlNode*> ParseFragment(std::string_view html, const HtmlNode& context, Document& into);

}  // namespace zarn::html

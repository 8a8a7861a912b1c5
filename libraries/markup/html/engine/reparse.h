// Whether a change that a directive makes to a parsed tree keeps it a tree
// that parsing its own serialisation builds again. Page generation uses the
// engine's tree directly, instead of parsing the engine's output once more,
// only when the template was such a tree and every change kept it one.
//
// The rules are conservative: a change they cannot vouch for is reported as
// changing the tree on a parse, which only costs that parse.
#pragma once

#include <string_view>

#include "libraries/markup/html/node/node.h"

namespace zarn::engine::reparse {

// A text `text` as a child of `parent` (null for none).
bool TextStays(const html::HtmlNode* parent, std::string_view text);
// Setting the attribute `name` (with empty namespace) to `value` on
// `element`, after removing the attributes of that key.
bool AttributeStays(const html::HtmlNode& element, std::string_view name, std::string_view value);
// Detaching `element` from its parent.
bool RemovalStays(const html::HtmlNode& element);
// Moving the children of `element` into its parent in its place.
bool UnwrapStays(const html::HtmlNode& element);
// Replacing `element` by any number of copies of it.
bool CopiesStay(const html::HtmlNode& element);

}  // namespace zarn::engine::reparse

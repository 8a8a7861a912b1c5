// Context comments for body texts: the text of the block element (a
// paragraph, list item, table cell, heading, ...) around a text of a
// prepared template, with the text itself marked, so that a translator sees
// the sentence a fragment belongs to.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "libraries/markup/html/node/node.h"
#include "libraries/utilities/text/hash.h"

namespace zarn::translate {

// Text id to its comment, for every text of the template that shares its
// block with other text (the first place of each id counts). The piece is
// written between "[[" and "]]"; at most kContextReach bytes on each side
// are shown, a cut marked with "...".
// The keys view the document's attribute values.
using BlockContextMap = std::unordered_map<std::string_view, std::string, text::SeededHash>;
BlockContextMap BlockContexts(const html::HtmlNode& root);

inline constexpr std::size_t kContextReach = 120;

}  // namespace zarn::translate

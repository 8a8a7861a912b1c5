// Page modifications: the hand-written removals, additions and attribute
// settings of a page record, applied to the engine's output as the last
// step of page generation.
#pragma once

#include <string>
#include <string_view>

#include "libraries/markup/html/engine/engine.h"
#include "libraries/markup/html/node/node.h"
#include "libraries/utilities/error/error.h"
#include "source/types/page-data.h"

namespace zarn::generate {

// Parses `text` as a whole document, applies the page's removals, then its
// additions, then its attribute settings (each selector one CSS selector,
// not a group), and returns the document serialised again. The first
// failure (a selector that does not compile) is returned; a selector that
// matches nothing is no failure. Logs its progress at info level.
Result<std::string> doModifications(const types::PageData& page, std::string_view text);

// doModifications over a document tree in place of a text: the same steps
// and messages on `root` itself, without the parse. Gives what
// doModifications gives for the tree's serialisation when parsing that
// serialisation builds the tree again.
Result<std::string> ModifyDocument(const types::PageData& page, html::HtmlNode& root);

// Whether ModifyDocument may take the engine's tree `root` of a template
// whose text was its tree's serialisation (`templateParsesBack`): no
// directive of `engine` changed the tree in a way that a parse of its
// serialisation would not build again. Drops the tree's empty texts on the
// way, as a parse would.
bool ModifiableDirectly(bool templateParsesBack, const engine::Engine& engine, html::HtmlNode& root);

}  // namespace zarn::generate

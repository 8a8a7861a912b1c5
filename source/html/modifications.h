// Page modifications: the hand-written removals, additions and attribute
// settings of a page record, applied to the engine's output as the last
// step of page generation.
#pragma once

#include <string>
#include <string_view>

#include "libraries/utilities/error/error.h"
#include "source/types/page-data.h"

namespace zarn::generate {

// Parses `text` as a whole document, applies the page's removals, then its
// additions, then its attribute settings (each selector one CSS selector,
// not a group), and returns the document serialised again. The first
// failure (a selector that does not compile) is returned; a selector that
// matches nothing is no failure. Logs its progress at info level.
Result<std::string> doModifications(const types::PageData& page, std::string_view text);

}  // namespace zarn::generate

// Reading and writing whole HTML pages.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "libraries/markup/html/node/node.h"
#include "libraries/utilities/error/error.h"

namespace zarn::util {

// Reads the file at `path` and parses it as a whole HTML document. The error
// is that of opening or reading the file; no partial document is returned.
Result<std::unique_ptr<html::Document>> LoadHtml(const std::string& path);

// Writes `document` rendered as HTML to `path`, replacing what is there.
// Missing parent directories are created (0777 before the file-creation
// mask). The page goes to a temporary file beside the target that is then
// renamed over it, so `path` never holds a half-written page and a link
// there is replaced by a plain file. A new file gets 0666 before the mask;
// a replaced file keeps its permission bits.
Status SaveHtml(const std::string& path, const html::HtmlNode& document);

// SaveHtml in two steps, so that pages can be rendered side by side and
// written in order: the document as HTML, and writing those bytes.
std::string RenderHtml(const html::HtmlNode& document);
Status WriteHtml(const std::string& path, std::string_view page);

}  // namespace zarn::util

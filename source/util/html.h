// Reading and writing whole HTML pages.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "libraries/markup/html/node/node.h"
#include "libraries/utilities/error/error.h"
#include "libraries/utilities/files/files.h"

namespace zarn::util {

// Reads the file at `path` and parses it as a whole HTML document. The error
// is that of opening or reading the file; no partial document is returned.
Result<std::unique_ptr<html::Document>> LoadHtml(const std::string& path);

// Writes `document` rendered as HTML to `path`, replacing what is there.
// Missing parent directories are created (0777 before the file-creation
// mask). The page goes to a temporary file that is then renamed over the
// target, so `path` never holds a half-written page; a link at `path` stays
// and the file it points to gets the page. A new file gets 0666 before the
// mask; a replaced file keeps its permission bits.
Status SaveHtml(const std::string& path, const html::HtmlNode& document);

// Like SaveHtml, but the page only waits in `batch` until the batch is
// committed.
Status StageHtml(const std::string& path, const html::HtmlNode& document, files::WriteBatch& batch);

// StageHtml in two steps, so that pages can be rendered and staged side by
// side and added to a batch in order: the document as HTML, and those bytes
// staged for `path` (its directories made).
std::string RenderHtml(const html::HtmlNode& document);
Result<files::StagedFile> StageRenderedHtml(const std::string& path, std::string_view page);

// Stages `count` files side by side on the work pool (stage(i)) and then
// replaces their targets in the order of i, all or none: the first file in
// that order that fails to stage stops the run, no target is replaced and
// its error is returned.
Status WriteAllOrNone(std::size_t count, const std::function<Result<files::StagedFile>(std::size_t)>& stage);

}  // namespace zarn::util

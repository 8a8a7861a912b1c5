#include "source/util/html.h"

#include <utility>
#include <vector>

#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/files/files.h"
#include "libraries/utilities/pool/pool.h"

namespace zarn::util {

Result<std::unique_ptr<html::Document>> LoadHtml(const std::string& path) {
  auto content = files::ReadFile(path);
  if (!content) return std::unexpected(std::move(content.error()));
  return html::ParseDocument(*content);
}

std::string RenderHtml(const html::HtmlNode& document) {
  // Room for the whole page at once: a page is rendered into one string,
  // and growing it step by step would copy it and hold two copies at the
  // end. The document's memory holds every text, name and value of its
  // nodes and the nodes themselves, 64 bytes each, more than the markup
  // around them: half of it is room for a page with few characters to
  // escape (3.5 to 5.4 times the rendered size on real pages), found
  // without a walk over the nodes, and reserved, not touched, beyond what
  // the page fills.
  std::string page;
  page.reserve(document.document().Footprint() / 2 + 256);
  html::Render(document, page);
  return page;
}

Result<files::StagedFile> StageRenderedHtml(const std::string& path, std::string_view page) {
  if (auto made = files::MakeDirectories(files::DirOf(path), 0777); !made) return std::unexpected(made.error());
  // Replaced atomically, so a failure never leaves half a page; a template
  // can be prepared again, so it is not worth waiting for the disk.
  return files::StageFile(path, page, 0666, files::Durability::NoFlush);
}

Status StageHtml(const std::string& path, const html::HtmlNode& document, files::WriteBatch& batch) {
  auto staged = StageRenderedHtml(path, RenderHtml(document));
  if (!staged) return std::unexpected(std::move(staged.error()));
  batch.Add(std::move(*staged));
  return Ok();
}

Status WriteAllOrNone(std::size_t count, const std::function<Result<files::StagedFile>(std::size_t)>& stage) {
  std::vector<Result<files::StagedFile>> staged(count);
  files::WriteBatch batch;
  Status failed = Ok();
  pool::RunOrdered(
      count, [&](std::size_t i) { staged[i] = stage(i); },
      [&](std::size_t i) {
        if (!staged[i]) {
          failed = std::unexpected(std::move(staged[i].error()));
          return false;
        }
        batch.Add(std::move(*staged[i]));
        return true;
      });
  if (!failed) return failed;
  return batch.Commit();
}

Status SaveHtml(const std::string& path, const html::HtmlNode& document) {
  files::WriteBatch batch;
  if (Status staged = StageHtml(path, document, batch); !staged) return staged;
  return batch.Commit();
}

}  // namespace zarn::util

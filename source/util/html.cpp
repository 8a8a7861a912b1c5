#include "source/util/html.h"

#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/files/files.h"

namespace zarn::util {

Result<std::unique_ptr<html::Document>> LoadHtml(const std::string& path) {
  auto content = files::ReadFile(path);
  if (!content) return std::unexpected(std::move(content.error()));
  return html::ParseDocument(*content);
}

Status SaveHtml(const std::string& path, const html::HtmlNode& document) {
  const std::string page = html::Render(document);
  if (auto made = files::MakeDirectories(files::DirOf(path), 0777); !made) return made;
  // Replaced atomically, so a failure never leaves half a page; a template
  // can be prepared again, so it is not worth waiting for the disk.
  return files::WriteFileAtomic(path, page, 0666, files::Durability::NoFlush);
}

}  // namespace zarn::util

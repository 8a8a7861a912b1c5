/*
 * Walks each given path in turn and gathers the page files in one list, giving up the whole list
 * at the first walk that fails.
 */
#include "bench/pages.h"

#include "libraries/utilities/files/files.h"

namespace zarn::bench {

Result<std::vector<std::string>> CollectPages(const std::vector<std::string>& paths) {
  std::vector<std::string> pages;
  for (const std::string& root : paths) {
    Status walked = files::Walk(root, [&](const std::string& path, files::EntryType type) -> Status {
      if (type != files::EntryType::File) return Ok();
      const std::string_view extension = files::ExtensionOf(path);
      // Equality with the root lets a file named directly through whatever its extension.
      if (path == root || extension == ".html" || extension == ".htm") pages.push_back(path);
      return Ok();
    });
    if (!walked) return std::unexpected(walked.error());
  }
  return pages;
}

}  // namespace zarn::bench

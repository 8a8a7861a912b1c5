// The templates of one `html generate` run. A template that the run names
// more than once (the same page in the data files of several languages, see
// Expect) is parsed at its first use and its pristine tree kept, so that
// every later page renders from a copy of it instead of reading and parsing
// the file again; a template not announced so is kept from its second use.
// Kept trees take at most a memory budget; templates used once are never
// kept.
//
// Thread safety: Load may be called from several threads at once. Kept
// trees are never changed after they are stored; each caller gets a copy of
// its own.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "libraries/markup/html/node/node.h"
#include "libraries/utilities/error/error.h"

namespace zarn::generate {

// One use of a template.
struct LoadedTemplate {
  // A whole-document template, parsed: the caller's own tree. Null for a
  // fragment template, which the engine parses itself from `text`.
  std::unique_ptr<html::Document> document;
  std::string text;  // the template text of a fragment template
  // Serialising the tree gives the template text byte for byte, so parsing
  // that serialisation builds the same tree again.
  bool parsesBack = false;
};

class TemplateCache {
 public:
  // Estimated memory of a kept tree per byte of its template text.
  static constexpr std::size_t kTreeBytesPerTextByte = 4;
  static constexpr std::size_t kDefaultBudget = std::size_t{256} << 20;

  explicit TemplateCache(std::size_t budget = kDefaultBudget) : budget_(budget) {}

  // Notes that a page of the run will render the template `path`.
  void Expect(const std::string& path);
  // The template file `path` for one page; a read error is returned.
  Result<LoadedTemplate> Load(const std::string& path);

  // How many trees are kept (for tests).
  std::size_t Kept() const;

 private:
  struct Entry {
    std::size_t expected = 0;
    std::size_t uses = 0;
    std::shared_ptr<const html::Document> tree;
    bool parsesBack = false;
  };

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::size_t budget_;
  std::size_t used_ = 0;
};

// Reads and parses the template file `path` without keeping anything.
Result<LoadedTemplate> LoadTemplate(const std::string& path);

}  // namespace zarn::generate

/*
 * Turns template files into parsed trees and clones later pages from a stored tree when a path
 * repeats. Load holds the mutex only for short steps: it looks up the entry, unlocks to read,
 * parse and copy, then locks again to store. Other threads may have acted in between, so the
 * conditions for storing are checked again. Fragment templates pass through as text.
 */
#include "source/html/template-cache.h"

#include <utility>

#include "libraries/markup/html/engine/engine.h"
#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/files/files.h"

namespace zarn::generate {
namespace {

// Whether serialising `document` gives `text` again.
bool parsesBack(const html::Document& document, std::string_view text) {
  return html::RendersAs(*document.root(), text);
}

// A copy of the whole tree of `source` in a document of its own, in the
// same mode (which decides how selectors match class names and ids).
std::unique_ptr<html::Document> copyDocument(const html::Document& source) {
  auto copy = std::make_unique<html::Document>();
  copy->SetMode(source.mode());
  for (const html::HtmlNode* child = source.root()->firstChild(); child != nullptr;
       child = child->nextSibling()) {
    copy->root()->AppendChild(copy->CloneNode(child));
  }
  return copy;
}

LoadedTemplate fromText(std::string text) {
  LoadedTemplate loaded;
  if (!engine::IsWholeDocument(text)) {
    loaded.text = std::move(text);
    return loaded;
  }
  loaded.document = html::ParseDocument(text);
  loaded.parsesBack = parsesBack(*loaded.document, text);
  return loaded;
}

}  // namespace

Result<LoadedTemplate> LoadTemplate(const std::string& path) {
  auto text = files::ReadFile(path);
  if (!text) return std::unexpected(text.error());
  return fromText(std::move(*text));
}

void TemplateCache::Expect(const std::string& path) {
  const std::lock_guard lock(mutex_);
  ++entries_[path].expected;
}

Result<LoadedTemplate> TemplateCache::Load(const std::string& path) {
  std::shared_ptr<const html::Document> kept;
  bool keptParsesBack = false;
  bool usedAgain = false;
  {
    const std::lock_guard lock(mutex_);
    Entry& entry = entries_[path];
    // Sharing ownership lets the tree be cloned after the lock is released.
    kept = entry.tree;
    keptParsesBack = entry.parsesBack;
    // With one Expect call, the first load sees expected 1 and uses 0, giving false; the second
    // sees uses 1, giving true. Two calls make it true at once.
    usedAgain = entry.expected > 1 || entry.uses > 0;
    ++entry.uses;
  }
  if (kept != nullptr) return LoadedTemplate{copyDocument(*kept), {}, keptParsesBack};

  auto text = files::ReadFile(path);
  if (!text) return std::unexpected(text.error());
  // Computed before the text is moved away below. A text of 100 bytes counts as 400.
  const std::size_t cost = text->size() * kTreeBytesPerTextByte;
  LoadedTemplate loaded = fromText(std::move(*text));
  if (!usedAgain || loaded.document == nullptr) return loaded;

  {
    const std::lock_guard lock(mutex_);
    // Saves a copy that could not be stored; it reserves nothing, so the check is repeated below.
    if (used_ + cost > budget_) return loaded;
  }
  // The page gets a copy; the tree as parsed is kept.
  auto copy = copyDocument(*loaded.document);
  const std::lock_guard lock(mutex_);
  Entry& entry = entries_[path];
  // If another thread stored its tree first or used up the budget, the caller keeps its own parsed
  // tree.
  if (entry.tree != nullptr || used_ + cost > budget_) return loaded;
  entry.tree = std::shared_ptr<const html::Document>(std::move(loaded.document));
  entry.parsesBack = loaded.parsesBack;
  used_ += cost;
  loaded.document = std::move(copy);
  return loaded;
}

std::size_t TemplateCache::Kept() const {
  const std::lock_guard lock(mutex_);
  std::size_t kept = 0;
  for (const auto& [path, entry] : entries_) kept += entry.tree != nullptr ? 1 : 0;
  return kept;
}

}  // namespace zarn::generate

#include "source/html/sync.h"

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "libraries/markup/html/node/budget.h"
#include "libraries/markup/html/node/node.h"
#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/selector/selector.h"
#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/files/files.h"
#include "libraries/utilities/log/log.h"
#include "libraries/utilities/pool/pool.h"
#include "libraries/utilities/text/hash.h"
#include "source/types/sync-specification.h"
#include "source/util/html.h"

namespace zarn::fragments {
namespace {

constexpr mode_t kFileMode = 0666;
constexpr std::string_view kHtmlExtension = ".html";

// Documents by absolute, cleaned path. Ordered, so that the write phase goes
// through the files in the same order on every run.
using DocumentMap = std::map<std::string, std::unique_ptr<html::Document>>;

// The state of one run: what the collect phase parsed, for the apply and
// write phases.
struct SyncRun {
  DocumentMap sourceFiles;
  DocumentMap destinationFiles;
  // Bytes of every file parsed, and what the destination trees take: the
  // copies may grow them to the memory budget of those files.
  std::size_t inputBytes = 0;
  std::size_t destinationBytes = 0;
  // The files to parse, in the order the collect phase meets them; they
  // are parsed side by side once all are known.
  std::vector<std::pair<DocumentMap*, std::string>> toParse;
  // Source path to the destination paths collected for it, in collection
  // order, duplicates included.
  std::unordered_map<std::string, std::vector<std::string>, text::SeededHash, std::equal_to<>>
      destinationFile;
};

// A selector compiled on first use: a destination or keep selector of an
// entry without destination files is never compiled, so it cannot fail the
// run; one that is used is compiled once, not once per file.
class LazySelector {
 public:
  explicit LazySelector(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }

  Result<const css::Selector*> Get() {
    if (!compiled_) {
      auto compiled = css::Selector::Compile(text_);
      if (!compiled) return std::unexpected(compiled.error());
      compiled_.emplace(std::move(*compiled));
    }
    return &*compiled_;
  }

 private:
  std::string_view text_;
  std::optional<css::Selector> compiled_;
};

std::unexpected<Error> selectorNotFound(std::string_view selector, std::string_view path) {
  std::string message = "could not find selector ";
  message += selector;
  message += " in ";
  message += path;
  return Fail(std::move(message));
}

Result<std::unique_ptr<html::Document>> parseFile(const std::string& path, std::size_t& size) {
  auto bytes = files::ReadFile(path);
  if (!bytes) return std::unexpected(bytes.error());
  size = bytes->size();
  return html::ParseDocument(*bytes);
}

// Puts `replacement` (detached, of the same document) where `node` stands
// and detaches `node`.
void replaceWith(html::HtmlNode* node, html::HtmlNode* replacement) {
  node->parent()->InsertBefore(replacement, node);
  node->Detach();
}

// Whether `node` is still part of the tree below `root` (and not inside a
// subtree detached from it).
bool isInTree(const html::HtmlNode* node, const html::HtmlNode* root) {
  while (node != nullptr && node != root) node = node->parent();
  return node == root;
}

Status recordDestination(const std::string& path, std::vector<std::string>& collected, SyncRun& run) {
  run.toParse.emplace_back(&run.destinationFiles, path);
  collected.push_back(path);
  return Ok();
}

// Parses the files the collect phase met, side by side. The first failure
// in the order they were met is the run's error, as if each had been
// parsed when met; `collected` is the collect phase's own outcome, which
// comes after those files.
Status parseCollected(SyncRun& run, Status collected) {
  std::vector<Result<std::unique_ptr<html::Document>>> parsed(run.toParse.size());
  std::vector<std::size_t> sizes(run.toParse.size());
  pool::RunEach(run.toParse.size(),
                [&](std::size_t i) { parsed[i] = parseFile(run.toParse[i].second, sizes[i]); });
  std::vector<std::pair<DocumentMap*, std::string>> toParse = std::move(run.toParse);
  run.toParse.clear();
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    if (!parsed[i]) return std::unexpected(parsed[i].error());
    // A file met twice parses to the same tree; the later one stays.
    std::unique_ptr<html::Document>& slot = (*toParse[i].first)[toParse[i].second];
    run.inputBytes += sizes[i];
    if (toParse[i].first == &run.destinationFiles) {
      if (slot != nullptr) run.destinationBytes -= slot->Footprint();
      run.destinationBytes += (*parsed[i])->Footprint();
    }
    slot = std::move(*parsed[i]);
  }
  return collected;
}

Status collectPaths(const types::SyncEntry& entry, SyncRun& run);

// Collects the files of one entry, parses them, and warns when the entry
// has no destination.
Status collectEntry(const types::SyncEntry& entry, SyncRun& run) {
  return parseCollected(run, collectPaths(entry, run));
}

Status collectPaths(const types::SyncEntry& entry, SyncRun& run) {
  auto sourcePath = files::AbsolutePath(entry.Source.Path);
  if (!sourcePath) return std::unexpected(sourcePath.error());
  run.toParse.emplace_back(&run.sourceFiles, *sourcePath);
  std::vector<std::string>& collected = run.destinationFile[*sourcePath];

  std::unordered_set<std::string, text::SeededHash, std::equal_to<>> excluded;
  for (const std::string& exclude : entry.Destination.Exclude) {
    auto path = files::AbsolutePath(exclude);
    if (!path) return std::unexpected(path.error());
    excluded.insert(std::move(*path));
  }
  auto wanted = [&](const std::string& path) {
    return files::ExtensionOf(path) == kHtmlExtension && !excluded.contains(path);
  };

  const std::size_t collectedBefore = collected.size();
  for (const std::string& destination : entry.Destination.Path) {
    auto path = files::AbsolutePath(destination);
    if (!path) return std::unexpected(path.error());
    auto type = files::Stat(*path);
    if (!type) return std::unexpected(type.error());
    if (*type != files::EntryType::Directory) {
      if (!wanted(*path)) continue;
      if (Status recorded = recordDestination(*path, collected, run); !recorded) return recorded;
      continue;
    }
    // A directory named here is walked also when it is a link; inside it,
    // files and links to files are candidates, linked directories are not
    // entered.
    Status walked = files::Walk(*path, [&](const std::string& found, files::EntryType foundType) -> Status {
      if (foundType != files::EntryType::File || !wanted(found)) return Ok();
      return recordDestination(found, collected, run);
    });
    if (!walked) return walked;
  }
  if (collected.size() == collectedBefore) {
    // Said once the entry's files are parsed, as when each is parsed when met.
    if (Status parsed = parseCollected(run, Ok()); !parsed) return parsed;
    log::Warn({"No destination file found for ", *sourcePath});
  }
  return Ok();
}

// Copies `sourceNode` over the target of one destination document, keeping
// the destination's own elements named by the keep selectors.
Status syncDocument(html::Document& destination, const std::string& path, const html::HtmlNode& sourceNode,
                    LazySelector& targetSelector, std::vector<LazySelector>& keepSelectors) {
  const html::HtmlNode* root = destination.root();
  // Only the first element each keep selector finds is put back.
  std::vector<const html::HtmlNode*> kept;
  kept.reserve(keepSelectors.size());
  for (LazySelector& keep : keepSelectors) {
    auto selector = keep.Get();
    if (!selector) return std::unexpected(selector.error());
    const html::HtmlNode* first = (*selector)->MatchFirst(*root);
    if (first == nullptr) return Fail("keep node not found: " + std::string(keep.text()));
    kept.push_back(first);
  }

  auto selector = targetSelector.Get();
  if (!selector) return std::unexpected(selector.error());
  html::HtmlNode* target = (*selector)->MatchFirst(*root);
  if (target == nullptr) return selectorNotFound(targetSelector.text(), path);
  replaceWith(target, destination.CloneNode(&sourceNode));

  for (std::size_t i = 0; i < keepSelectors.size(); ++i) {
    auto keep = keepSelectors[i].Get();
    if (!keep) return std::unexpected(keep.error());
    const std::vector<html::HtmlNode*> matches = (*keep)->MatchAll(*root);
    if (matches.empty()) return selectorNotFound(keepSelectors[i].text(), path);
    for (html::HtmlNode* match : matches) {
      // A match inside one replaced just before left the page with it;
      // copying over it would change nothing that is written.
      if (!isInTree(match, root)) continue;
      replaceWith(match, destination.CloneNode(kept[i]));
    }
  }
  return Ok();
}

Status applyEntry(const types::SyncEntry& entry, SyncRun& run) {
  auto sourcePath = files::AbsolutePath(entry.Source.Path);
  if (!sourcePath) return std::unexpected(sourcePath.error());
  const html::Document& source = *run.sourceFiles.at(*sourcePath);
  auto sourceSelector = css::Selector::Compile(entry.Source.Selector);
  if (!sourceSelector) return std::unexpected(sourceSelector.error());
  const html::HtmlNode* sourceNode = sourceSelector->MatchFirst(*source.root());
  if (sourceNode == nullptr) return selectorNotFound(entry.Source.Selector, *sourcePath);

  LazySelector targetSelector(entry.Destination.Selector.empty() ? entry.Source.Selector
                                                                 : entry.Destination.Selector);
  std::vector<LazySelector> keepSelectors(entry.Destination.Keep.begin(), entry.Destination.Keep.end());
  const html::MemoryBudget budget(run.inputBytes);
  for (const std::string& path : run.destinationFile.at(*sourcePath)) {
    html::Document& destination = *run.destinationFiles.at(path);
    const std::size_t before = destination.Footprint();
    if (Status synced = syncDocument(destination, path, *sourceNode, targetSelector, keepSelectors);
        !synced) {
      return synced;
    }
    run.destinationBytes += destination.Footprint() - before;
    if (run.destinationBytes > budget.Limit()) {
      return std::unexpected(budget.ExceededError("the synced pages"));
    }
  }
  return Ok();
}

// Every destination is rendered and written in full beside its file first,
// side by side; only then do they all replace their files, in the map's
// order. A destination that cannot be written (a full disk) leaves every
// file as it was.
Status writeDestinations(const DocumentMap& destinationFiles, std::size_t& written) {
  std::vector<std::pair<const std::string*, const html::Document*>> documents;
  documents.reserve(destinationFiles.size());
  for (const auto& [path, document] : destinationFiles) documents.emplace_back(&path, document.get());
  if (Status staged = util::WriteAllOrNone(documents.size(),
                                           [&](std::size_t i) {
                                             std::string bytes;
                                             html::Render(*documents[i].second->root(), bytes);
                                             return files::StageFile(*documents[i].first, bytes, kFileMode);
                                           });
      !staged) {
    return staged;
  }
  written = destinationFiles.size();
  return Ok();
}

// What a run did, for its summary line.
struct SyncCounts {
  std::size_t entries = 0;
  std::size_t written = 0;
};

Status syncHtml(const std::string& specificationPath, SyncCounts& counts) {
  auto text = files::ReadFile(specificationPath);
  if (!text) return std::unexpected(text.error());
  files::WorkingDirectoryGuard workingDirectory(files::DirOf(specificationPath));
  auto specification = types::ReadSyncSpecification(*text);
  if (!specification) return std::unexpected(specification.error());

  counts.entries = specification->Sync.size();
  SyncRun run;
  for (const types::SyncEntry& entry : specification->Sync) {
    if (Status collected = collectEntry(entry, run); !collected) return collected;
  }
  for (const types::SyncEntry& entry : specification->Sync) {
    if (Status applied = applyEntry(entry, run); !applied) return applied;
  }
  return writeDestinations(run.destinationFiles, counts.written);
}

}  // namespace

Status SyncHtml(const std::string& specificationPath) {
  const std::size_t warningsBefore = log::WarningCount();
  SyncCounts counts;
  Status synced = syncHtml(specificationPath, counts);
  log::Info("Synced " + log::Count(counts.written, "destination file") + " from " +
            log::Count(counts.entries, "entry", "entries") + ", " +
            log::Count(log::WarningCount() - warningsBefore, "warning"));
  return synced;
}

}  // namespace zarn::fragments

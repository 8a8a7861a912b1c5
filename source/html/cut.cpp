#include "source/html/cut.h"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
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
#include "source/types/snippets-specification.h"
#include "source/util/html.h"

namespace zarn::fragments {
namespace {

constexpr mode_t kFileMode = 0666;

// Parsed source documents by absolute, cleaned path, with the size of
// their files; never changed.
struct SourceFile {
  std::unique_ptr<html::Document> document;
  std::size_t bytes = 0;
};
using SourceFiles = std::unordered_map<std::string, SourceFile, text::SeededHash, std::equal_to<>>;

std::unexpected<Error> selectorNotFound(std::string_view selector, std::string_view path) {
  std::string message = "could not find selector ";
  message += selector;
  message += " in ";
  message += path;
  return Fail(std::move(message));
}

// Parses every source once, side by side. The first failure in the order
// of the snippets is the error, as if each source had been read when met.
Status loadSources(const types::SnippetsSpecification& specification, SourceFiles& sourceFiles) {
  std::vector<std::string> paths;
  Status met = Ok();
  for (const types::Snippet& snippet : specification.Snippet) {
    auto path = files::AbsolutePath(snippet.Source);
    if (!path) {
      met = std::unexpected(path.error());
      break;
    }
    // Nothing is written while sources load, so a source named again would
    // parse to the same tree.
    if (sourceFiles.contains(*path)) continue;
    sourceFiles.emplace(*path, SourceFile{});
    paths.push_back(std::move(*path));
  }
  std::vector<Result<std::unique_ptr<html::Document>>> parsed(paths.size());
  std::vector<std::size_t> sizes(paths.size());
  pool::RunEach(paths.size(), [&](std::size_t i) {
    auto bytes = files::ReadFile(paths[i]);
    if (bytes) {
      parsed[i] = html::ParseDocument(*bytes);
      sizes[i] = bytes->size();
    } else {
      parsed[i] = std::unexpected(std::move(bytes.error()));
    }
  });
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!parsed[i]) return std::unexpected(std::move(parsed[i].error()));
    sourceFiles[paths[i]] = SourceFile{std::move(*parsed[i]), sizes[i]};
  }
  return met;
}

std::unique_ptr<html::Document> copyDocument(const html::Document& source) {
  auto copy = std::make_unique<html::Document>();
  for (const html::HtmlNode* child = source.root()->firstChild(); child != nullptr;
       child = child->nextSibling()) {
    copy->root()->AppendChild(copy->CloneNode(child));
  }
  return copy;
}

// The nodes that stand in for each match of a replacement: the content
// parsed as a whole document, the children of its head followed by those of
// its body. Head elements at the start of the content thus come first.
std::vector<const html::HtmlNode*> replacementNodes(const html::Document& content) {
  const html::HtmlNode* htmlElement = html::FindFirstElement(content.root(), html::Tag::Html);
  std::vector<const html::HtmlNode*> nodes;
  if (htmlElement == nullptr) return nodes;
  const html::HtmlNode* head = nullptr;
  const html::HtmlNode* body = nullptr;
  for (const html::HtmlNode* child = htmlElement->firstChild(); child != nullptr;
       child = child->nextSibling()) {
    if (head == nullptr && child->IsHtml(html::Tag::Head)) head = child;
    if (body == nullptr && child->IsHtml(html::Tag::Body)) body = child;
  }
  for (const html::HtmlNode* part : {head, body}) {
    if (part == nullptr) continue;
    for (const html::HtmlNode* node = part->firstChild(); node != nullptr; node = node->nextSibling()) {
      nodes.push_back(node);
    }
  }
  return nodes;
}

// A copy of `source` in which every match of each replacement's selector
// is replaced by the replacement's nodes; `source` is not changed. The copy
// may grow to the memory budget of the source and the replacements.
Result<std::unique_ptr<html::Document>> replaceNodes(
    const std::string& path, const SourceFile& source,
    const std::vector<types::ContentReplacement>& replacements) {
  std::size_t inputBytes = source.bytes;
  for (const types::ContentReplacement& replacement : replacements) inputBytes += replacement.Content.size();
  const html::MemoryBudget budget(inputBytes);
  std::unique_ptr<html::Document> copy = copyDocument(*source.document);
  for (const types::ContentReplacement& replacement : replacements) {
    const std::unique_ptr<html::Document> content = html::ParseDocument(replacement.Content);
    const std::vector<const html::HtmlNode*> nodes = replacementNodes(*content);
    auto selector = css::Selector::Compile(replacement.Selector);
    if (!selector) return std::unexpected(selector.error());
    // All matches are found before the first one is replaced.
    for (html::HtmlNode* match : selector->MatchAll(*copy->root())) {
      html::HtmlNode* parent = match->parent();
      for (const html::HtmlNode* node : nodes) parent->InsertBefore(copy->CloneNode(node), match);
      match->Detach();
      if (budget.Exceeded(*copy)) return std::unexpected(budget.ExceededError("the copy of " + path));
    }
  }
  return copy;
}

// Sets each attribute on every match of its selector in the tree of `node`:
// earlier attributes of that name go, the new one comes last.
Status setAttributes(html::HtmlNode& node, const std::vector<types::Attributes>& attributes) {
  for (const types::Attributes& attribute : attributes) {
    auto selector = css::Selector::Compile(attribute.Selector);
    if (!selector) return std::unexpected(selector.error());
    for (html::HtmlNode* match : selector->MatchAllInSubtree(node)) {
      match->RemoveAttributes(attribute.Name);
      match->AppendAttribute(attribute.Name, attribute.Value);
    }
  }
  return Ok();
}

// The snippet's file, staged beside its destination.
Result<files::StagedFile> cutSnippet(const types::Snippet& snippet, const SourceFiles& sourceFiles) {
  auto sourcePath = files::AbsolutePath(snippet.Source);
  if (!sourcePath) return std::unexpected(sourcePath.error());
  auto copy = replaceNodes(*sourcePath, sourceFiles.at(*sourcePath), snippet.Replacement);
  if (!copy) return std::unexpected(copy.error());
  if (Status set = setAttributes(*(*copy)->root(), snippet.Attribute); !set) return std::unexpected(set.error());

  auto selector = css::Selector::Compile(snippet.Selector);
  if (!selector) return std::unexpected(selector.error());
  const html::HtmlNode* element = selector->MatchFirst(*(*copy)->root());
  // Fails before the destination is touched, so an old snippet file stays.
  if (element == nullptr) return selectorNotFound(snippet.Selector, *sourcePath);

  auto destination = files::AbsolutePath(snippet.Destination);
  if (!destination) return std::unexpected(destination.error());
  std::string bytes;
  html::Render(*element, bytes);
  return files::StageFile(*destination, bytes, kFileMode, files::Durability::NoFlush);
}

// What a run did, for its summary line.
struct CutCounts {
  std::size_t sources = 0;
  std::size_t written = 0;
};

Status cutHtml(const std::string& specificationPath, CutCounts& counts) {
  auto text = files::ReadFile(specificationPath);
  if (!text) return std::unexpected(text.error());
  files::WorkingDirectoryGuard workingDirectory(files::DirOf(specificationPath));
  auto specification = types::ReadSnippetsSpecification(*text);
  if (!specification) return std::unexpected(specification.error());

  SourceFiles sourceFiles;
  if (Status loaded = loadSources(*specification, sourceFiles); !loaded) return loaded;
  counts.sources = sourceFiles.size();
  // Cut side by side, each snippet written in full beside its file; they
  // replace their files in the specification's order (a later snippet may
  // write the same file) and only when all are cut, so a failing snippet
  // leaves every snippet file as it was.
  const std::vector<types::Snippet>& snippets = specification->Snippet;
  if (Status written = util::WriteAllOrNone(
          snippets.size(), [&](std::size_t i) { return cutSnippet(snippets[i], sourceFiles); });
      !written) {
    return written;
  }
  counts.written = snippets.size();
  return Ok();
}

}  // namespace

Status CutHtml(const std::string& specificationPath) {
  const std::size_t warningsBefore = log::WarningCount();
  CutCounts counts;
  Status cut = cutHtml(specificationPath, counts);
  log::Info("Cut " + log::Count(counts.written, "snippet") + " from " +
            log::Count(counts.sources, "source file") + ", " +
            log::Count(log::WarningCount() - warningsBefore, "warning"));
  return cut;
}

}  // namespace zarn::fragments

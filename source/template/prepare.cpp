// The preparation run and the page pipeline.
#include "source/template/prepare.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "libraries/markup/html/selector/selector.h"
#include "libraries/utilities/files/files.h"
#include "libraries/utilities/log/log.h"
#include "libraries/utilities/text/text.h"
#include "source/template/steps.h"
#include "source/util/html.h"

namespace zarn::prepare {
namespace {

constexpr std::string_view kDefaultDataFile = "data.yaml";
constexpr mode_t kDataFileMode = 0777;

constexpr std::string_view kMetaNames[] = {"description", "keywords", "author"};

// The selectors of the steps that search the whole page, compiled once.
struct PageSelectors {
  std::optional<css::Selector> images;
  std::optional<css::Selector> anchors;
  std::optional<css::Selector> translationBlocks;
  std::optional<css::Selector> metas[std::size(kMetaNames)];
};

std::optional<css::Selector> compiled(std::string_view text) {
  auto selector = css::Selector::Compile(text);
  if (!selector) return std::nullopt;
  return std::move(*selector);
}

const PageSelectors& pageSelectors() {
  static const PageSelectors selectors = [] {
    PageSelectors made{
        compiled(kImageSelector), compiled(kAnchorSelector), compiled(kTranslationBlockSelector), {}};
    for (std::size_t i = 0; i < std::size(kMetaNames); ++i) {
      made.metas[i] = compiled(metaSelector(kMetaNames[i]));
    }
    return made;
  }();
  return selectors;
}

bool matches(const std::optional<css::Selector>& selector, const html::HtmlNode& element) {
  return selector && selector->Matches(element);
}

// What the image, anchor, meta and translation steps work on, found in one
// walk over the page instead of one per step. No step before the
// translation step adds, removes or renames such an element or changes an
// attribute that their selectors test, so these are the elements each
// step's own search would find. Each selector names its element, so only
// elements of that name are tried.
struct PageElements {
  std::vector<html::HtmlNode*> images;
  std::vector<html::HtmlNode*> anchors;
  std::vector<html::HtmlNode*> translationBlocks;
  html::HtmlNode* metas[std::size(kMetaNames)] = {};
};

PageElements findPageElements(html::HtmlNode& document) {
  const PageSelectors& selectors = pageSelectors();
  PageElements found;
  for (html::HtmlNode* node = html::NextInTree(&document, &document); node != nullptr;
       node = html::NextInTree(node, &document)) {
    if (!node->IsElement()) continue;
    const std::string_view name = node->data();
    if (name == "a") {
      if (matches(selectors.anchors, *node)) found.anchors.push_back(node);
    } else if (name == "img") {
      if (matches(selectors.images, *node)) found.images.push_back(node);
    } else if (name == "script") {
      if (matches(selectors.translationBlocks, *node)) found.translationBlocks.push_back(node);
    } else if (name == "meta") {
      for (std::size_t i = 0; i < std::size(kMetaNames); ++i) {
        if (found.metas[i] == nullptr && matches(selectors.metas[i], *node)) found.metas[i] = node;
      }
    }
  }
  return found;
}

bool isPage(const std::string& path) {
  const std::string_view extension = files::ExtensionOf(path);
  return extension == ".html" || extension == ".htm";
}

Status loadDataFile(const std::string& path, types::PageDataStorage& storage) {
  auto bytes = files::ReadFile(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto decoded = types::ReadPageDataStorage(*bytes);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  storage = std::move(*decoded);
  return Ok();
}

// The pages of one run and what the data file held for them.
class Run {
 public:
  Run(types::PageDataStorage& storage, std::string outputDirectory)
      : storage_(storage), outputDirectory_(std::move(outputDirectory)) {}

  // An entry read from the data file is reset only when its page is
  // prepared for the first time in the run, so that the entries of pages a
  // failed walk did not reach keep their content. If the page fails, its
  // entry goes back to what it was before.
  Status Prepare(const std::string& path) {
    const std::string key = files::BaseOf(path);
    std::optional<types::PageData> before;
    if (auto found = storage_.find(key); found != storage_.end()) {
      before = found->second;
      if (!prepared_.contains(key)) types::ResetContent(found->second);
    }
    auto prepared = PrepareHtmlFile(path, outputDirectory_, storage_);
    if (!prepared) {
      if (before) {
        storage_.insert_or_assign(key, std::move(*before));
      } else {
        storage_.erase(key);
      }
      return std::unexpected(std::move(prepared.error()));
    }
    prepared_.insert(std::move(*prepared));
    return Ok();
  }

  bool WasPrepared(const std::string& key) const { return prepared_.contains(key); }

 private:
  types::PageDataStorage& storage_;
  std::string outputDirectory_;
  std::unordered_set<std::string> prepared_;
};

}  // namespace

std::string GetDataFile(const PrepareOptions& options) {
  const std::string_view name =
      options.DataFile.empty() ? kDefaultDataFile : std::string_view(options.DataFile);
  if (name.starts_with('/')) return std::string(name);
  return files::JoinPath(options.Output, name);
}

namespace {

// The language part of a page's export path: its lang when that is a
// well-formed language tag, "en" otherwise (a lang such as "../x" would
// lead the export out of its directory). The lang itself stays as written.
std::string_view exportLanguage(std::string_view lang, std::string_view path) {
  if (text::IsWellFormedLanguageTag(lang)) return lang;
  log::Warn({"Language ", lang, " of ", path, " is not a well-formed language tag, exporting under en"});
  return "en";
}

}  // namespace

void preparePage(html::HtmlNode& document, types::PageData& entry) {
  // The order fixes the order in which internal ids are drawn and the order
  // of attributes on elements that several steps touch.
  const PageElements elements = findPageElements(document);
  prepareLanguage(document, entry);
  prepareTitle(document, entry);
  for (std::size_t i = 0; i < std::size(kMetaNames); ++i) markMeta(elements.metas[i], entry, kMetaNames[i]);
  markImages(elements.images, entry);
  markAnchors(elements.anchors, entry);
  prepareTextNodes(document, entry);
  markTranslationBlocks(elements.translationBlocks, entry);
}

Result<std::string> PrepareHtmlFile(const std::string& inputPath, const std::string& outputDirectory,
                                    types::PageDataStorage& storage) {
  auto document = util::LoadHtml(inputPath);
  if (!document) return std::unexpected(std::move(document.error()));
  std::string key = files::BaseOf(inputPath);
  types::PageData& entry = storage[key];
  html::HtmlNode& root = *(*document)->root();
  preparePage(root, entry);
  // The entries live until the data file is written at the end of the run;
  // the room the lists grew into for this page is not needed any more.
  entry.Text.shrink_to_fit();
  entry.Anchors.shrink_to_fit();
  entry.Images.shrink_to_fit();
  entry.Export = files::JoinPath(exportLanguage(entry.Lang, inputPath), key);
  if (Status saved = util::SaveHtml(files::JoinPath(outputDirectory, key), root); !saved) {
    return std::unexpected(std::move(saved.error()));
  }
  return key;
}

void PrepareTemplate(const PrepareOptions& options, std::vector<Error>& errors) {
  types::PageDataStorage storage;
  const std::string dataFile = GetDataFile(options);
  if (files::Stat(dataFile)) {
    const Status loaded = loadDataFile(dataFile, storage);
    log::Info({"Loaded data file ", dataFile});
    // Writing would replace the file by one without its entries.
    if (!loaded) {
      errors.push_back(loaded.error());
      return;
    }
  }
  std::vector<std::string> pagesToDelete;
  pagesToDelete.reserve(storage.size());
  for (const auto& [key, entry] : storage) pagesToDelete.push_back(key);
  // Deleted in the order the data file shows them.
  std::sort(pagesToDelete.begin(), pagesToDelete.end(), types::NaturalLess);

  Run run(storage, options.Output);
  const Status walked = files::Walk(options.Input, [&](const std::string& path, files::EntryType type) {
    if (type == files::EntryType::Directory || !isPage(path)) return Ok();
    log::Info({"Prepare ", path});
    return run.Prepare(path);
  });
  // After a walk that stopped early, pages not reached are not gone.
  if (walked) {
    for (const std::string& key : pagesToDelete) {
      if (run.WasPrepared(key)) continue;
      log::Info({"Delete ", key});
      storage.erase(key);
    }
  } else {
    errors.push_back(walked.error());
  }

  auto encoded = types::WritePageDataStorage(storage);
  if (!encoded) {
    errors.push_back(std::move(encoded.error()));
    return;
  }
  const std::string target = GetDataFile(options);
  if (Status written = files::WriteFileAtomic(target, *encoded, kDataFileMode); !written) {
    errors.push_back(std::move(written.error()));
  }
  log::Info({"Saved data file ", target});
}

}  // namespace zarn::prepare

// The preparation run and the page pipeline.
#include "source/template/prepare.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "libraries/utilities/files/files.h"
#include "libraries/utilities/log/log.h"
#include "source/template/steps.h"
#include "source/util/html.h"

namespace zarn::prepare {
namespace {

constexpr std::string_view kDefaultDataFile = "data.yaml";
constexpr mode_t kDataFileMode = 0777;

using Step = void (*)(html::HtmlNode& document, types::PageData& entry);

// The order fixes the order in which internal ids are drawn and the order
// of attributes on elements that several steps touch.
constexpr Step kPipeline[] = {
    prepareLanguage,
    prepareTitle,
    [](html::HtmlNode& document, types::PageData& entry) { prepareMeta(document, entry, "description"); },
    [](html::HtmlNode& document, types::PageData& entry) { prepareMeta(document, entry, "keywords"); },
    [](html::HtmlNode& document, types::PageData& entry) { prepareMeta(document, entry, "author"); },
    prepareImages,
    prepareAnchors,
    prepareTextNodes,
    prepareTranslationJson,
};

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

void preparePage(html::HtmlNode& document, types::PageData& entry) {
  for (Step step : kPipeline) step(document, entry);
}

Result<std::string> PrepareHtmlFile(const std::string& inputPath, const std::string& outputDirectory,
                                    types::PageDataStorage& storage) {
  auto document = util::LoadHtml(inputPath);
  if (!document) return std::unexpected(std::move(document.error()));
  std::string key = files::BaseOf(inputPath);
  types::PageData& entry = storage[key];
  html::HtmlNode& root = *(*document)->root();
  preparePage(root, entry);
  entry.Export = files::JoinPath(entry.Lang, key);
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
    log::Info("Loaded data file " + dataFile);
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
    log::Info("Prepare " + path);
    return run.Prepare(path);
  });
  // After a walk that stopped early, pages not reached are not gone.
  if (walked) {
    for (const std::string& key : pagesToDelete) {
      if (run.WasPrepared(key)) continue;
      log::Info("Delete " + key);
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
  log::Info("Saved data file " + target);
}

}  // namespace zarn::prepare

#include "source/html/generate.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "libraries/markup/html/engine/engine.h"
#include "libraries/markup/html/node/budget.h"
#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/files/files.h"
#include "libraries/utilities/json/json.h"
#include "libraries/utilities/log/log.h"
#include "libraries/utilities/pathaccess/pathaccess.h"
#include "libraries/utilities/pool/pool.h"
#include "libraries/utilities/text/hash.h"
#include "libraries/utilities/value/data-value.h"
#include "source/html/modifications.h"
#include "source/html/template-cache.h"

namespace zarn::generate {
namespace {

constexpr mode_t kDirectoryMode = 0755;
constexpr mode_t kFileMode = 0644;
// How much data file text a run keeps read from its check to its turn (the
// records take about three times their text).
constexpr std::size_t kKeptDataFileBytes = std::size_t{64} << 20;
std::size_t keptDataFileBytes = kKeptDataFileBytes;

// The dataset takes the page's texts over instead of copying them: a page is
// generated once, and its record keeps what the modifications read (export
// and modifications).
DataValue take(std::string& value) { return DataValue::Text(std::move(value)); }

DataValue metaSection(types::PageData& page) {
  DataValue::Map meta;
  meta.reserve(page.Meta.size());
  for (auto& [name, content] : page.Meta) meta.emplace_hint(meta.end(), name, take(content));
  return DataValue::AnyMap(std::move(meta));
}

constexpr std::array<std::string_view, 4> kImageKeys = {"alt", "id", "source", "title"};
constexpr std::array<std::string_view, 4> kAnchorKeys = {"href", "hreflang", "id", "title"};
constexpr std::array<std::string_view, 1> kTextKeys = {"text"};

// A section of records keyed by their ids, whose texts it takes over; of
// records that share an id the last one stays. `texts` gives a record's
// texts in the order of `keys`; when they hold the id too, the key is a
// copy of it.
enum class IdInEntry { Yes, No };

template <class Record, std::size_t N, class Texts>
DataValue section(std::vector<Record>& records, const std::array<std::string_view, N>& keys, Texts texts,
                  IdInEntry idInEntry) {
  DataValue::Records section(keys, records.size());
  for (Record& record : records) {
    std::string id = idInEntry == IdInEntry::Yes ? record.Id : std::move(record.Id);
    const std::array<std::string*, N> fields = texts(record);
    section.Add(std::move(id), fields);
  }
  return DataValue::FromRecords(std::move(section));
}

DataValue imagesSection(types::PageData& page) {
  return section(
      page.Images, kImageKeys,
      [](types::Image& image) {
        return std::array<std::string*, 4>{&image.Alt, &image.Id, &image.Source, &image.Title};
      },
      IdInEntry::Yes);
}

DataValue anchorsSection(types::PageData& page) {
  return section(
      page.Anchors, kAnchorKeys,
      [](types::Anchor& anchor) {
        return std::array<std::string*, 4>{&anchor.Href, &anchor.HrefLang, &anchor.Id, &anchor.Title};
      },
      IdInEntry::Yes);
}

DataValue textSection(types::PageData& page) {
  return section(
      page.Text, kTextKeys, [](types::TextRecord& text) { return std::array<std::string*, 1>{&text.Text}; },
      IdInEntry::No);
}

// Each block's mapping as JSON text; a block without one gives "null". A
// mapping that JSON cannot hold (a nested mapping with keys that are not
// all texts) fails, naming the block and the page's template.
Result<DataValue> translationsSection(const types::PageData& page, std::string_view name) {
  std::vector<DataValue::Map::value_type> blocks;
  blocks.reserve(page.Translations.size());
  for (const types::Translations& block : page.Translations) {
    auto encoded = json::Encode(block.KeyValues);
    if (!encoded) {
      return Fail("translations " + block.Id + " of " + std::string(name) + ": " + encoded.error().message);
    }
    DataValue::TextTextMap content;
    content.emplace("content", std::move(*encoded));
    blocks.emplace_back(block.Id, DataValue::FromTextTextMap(std::move(content)));
  }
  // Of blocks that share an id the last one stays.
  return DataValue::TextMap(
      DataValue::Map::FromEntries(std::move(blocks), DataValue::Map::Duplicates::KeepLast));
}

// A page key names a template file below the template directory (a file
// name, or a relative path such as "tutorial/index.html") and an export
// path stays below the output directory, whatever a data file says.
bool isTemplateKey(std::string_view key) {
  if (key.empty()) return true;  // names the directory itself, which cannot be read
  if (key == "." || key.starts_with('/') || key.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(key.find('/', start), key.size());
    const std::string_view segment = key.substr(start, end - start);
    if (segment.empty() || segment == "..") return false;
    if (end == key.size()) return true;
    start = end + 1;
  }
}

Status checkEntry(const std::string& key, const types::PageData& page) {
  if (!isTemplateKey(key)) return Fail("page key " + key + " is not a path inside the template directory");
  if (page == types::PageData{}) return Fail("page " + key + " has no content");
  if (!files::StaysInside(page.Export) || page.Export.find('\0') != std::string::npos) {
    return Fail("export " + page.Export + " of page " + key + " leaves the output directory");
  }
  return Ok();
}

// The bytes of the texts a page's record brings to its dataset.
std::size_t recordBytes(const types::PageData& data) {
  std::size_t bytes = data.Lang.size() + data.Title.size();
  for (const auto& [name, content] : data.Meta) bytes += name.size() + content.size();
  for (const types::Image& image : data.Images) {
    bytes += image.Id.size() + image.Source.size() + image.Alt.size() + image.Title.size();
  }
  for (const types::Anchor& anchor : data.Anchors) {
    bytes += anchor.Id.size() + anchor.Href.size() + anchor.HrefLang.size() + anchor.Title.size();
  }
  for (const types::TextRecord& text : data.Text) bytes += text.Id.size() + text.Text.size();
  return bytes;
}

std::size_t translationBytes(const DataValue& translations) {
  std::size_t bytes = 0;
  for (const auto& [id, block] : translations.AsMap()) {
    for (const auto& [key, content] : block.AsTextTextMap()) bytes += id.size() + content.size();
  }
  return bytes;
}

// The dataset of `data`, whose content texts move into it.
Result<DataValue::Dataset> buildDataset(types::PageData& data, const std::string& name) {
  auto dataset = std::make_shared<DataValue::Map>();
  dataset->reserve(8);  // its seven sections and a repeat's entry
  if (data.Title.empty()) log::Warn("No title set for " + name);
  dataset->emplace("lang", take(data.Lang));
  dataset->emplace("title", take(data.Title));
  log::Info("Generating " + data.Export + " with template " + name);
  dataset->emplace("meta", metaSection(data));
  dataset->emplace("images", imagesSection(data));
  dataset->emplace("anchors", anchorsSection(data));
  dataset->emplace("text", textSection(data));
  auto translations = translationsSection(data, name);
  if (!translations) return std::unexpected(translations.error());
  dataset->emplace("translations", std::move(*translations));
  return dataset;
}

// The paths that directives of `engine` named and the dataset lacks, each
// once, in the order met.
void collectMissingPaths(const engine::Engine& engine, std::vector<std::string>& missingPaths) {
  constexpr std::string_view kInvalidPath = "invalid path ";
  std::unordered_set<std::string_view, text::SeededHash> seen;
  for (const Error& error : engine.GetErrors()) {
    if (!error.Is(pathaccess::kInvalidPathError) || !error.Message().starts_with(kInvalidPath)) continue;
    const std::string_view path = std::string_view(error.Message()).substr(kInvalidPath.size());
    if (seen.insert(path).second) missingPaths.emplace_back(path);
  }
}

// Renders the page of `data` from the template `name` (through `cache` when
// given) and applies its modifications; its content texts move into the
// page's dataset, the paths its directives missed go to `missingPaths`.
// The modifications work on the engine's tree itself when parsing the tree's
// serialisation would build it again (the template text is its tree's
// serialisation and no directive changed that); otherwise on a parse of the
// engine's output, and the template's tree is gone by then.
Result<std::string> generatePage(types::PageData& data, const std::string& name, TemplateCache* cache,
                                 std::vector<std::string>* missingPaths = nullptr) {
  const std::size_t recordSize = recordBytes(data);
  auto dataset = buildDataset(data, name);
  if (!dataset) return std::unexpected(dataset.error());
  const std::size_t dataBytes = recordSize + translationBytes((*dataset)->at("translations"));
  engine::Engine engine = engine::New(std::move(*dataset));
  auto loaded = cache != nullptr ? cache->Load(name) : LoadTemplate(name);
  if (!loaded) return std::unexpected(loaded.error());
  // The page's tree may grow to the memory budget of the template (a parsed
  // one counts with its tree) and the data.
  const html::MemoryBudget budget(
      dataBytes + (loaded->document != nullptr ? loaded->document->Footprint() : loaded->text.size()));
  engine.SetMemoryLimit(budget.Limit());

  std::string page;
  if (loaded->document == nullptr) {
    engine.ProcessTemplate(page, std::move(loaded->text));
  } else {
    html::HtmlNode& root = *loaded->document->root();
    engine.ProcessNodes(&root);
    if (engine.OverBudget()) return std::unexpected(budget.ExceededError("page " + name));
    if (missingPaths != nullptr) collectMissingPaths(engine, *missingPaths);
    if (ModifiableDirectly(loaded->parsesBack, engine, root)) return ModifyDocument(data, root);
    html::Render(root, page);
    loaded->document.reset();
    return doModifications(data, page);
  }
  if (engine.OverBudget()) return std::unexpected(budget.ExceededError("page " + name));
  if (missingPaths != nullptr) collectMissingPaths(engine, *missingPaths);
  return doModifications(data, page);
}

// A data file of the run with its pages.
struct DataFile {
  std::string path;
  types::PageDataStorage storage;
  std::size_t bytes = 0;  // of its text
};

Result<DataFile> readDataFile(const std::string& path) {
  auto bytes = files::ReadFile(path);
  if (!bytes) {
    log::Error("Error " + bytes.error().Message() + " while reading data file " + path);
    return std::unexpected(bytes.error());
  }
  auto storage = types::ReadPageDataStorage(*bytes);
  if (!storage) {
    log::Error("Error " + storage.error().Message() + " while reading data file " + path);
    return std::unexpected(storage.error());
  }
  return DataFile{path, std::move(*storage), bytes->size()};
}

// Every entry of every data file is sound, and no two entries write one
// output file (a translated data file still naming another language's
// export, a stray copy of a data file): checked for all data files before
// any page is written.
class ExportCheck {
 public:
  Status Add(const DataFile& dataFile) {
    for (const auto& [key, page] : dataFile.storage) {
      if (Status checked = checkEntry(key, page); !checked) return checked;
      const auto [first, added] = writers_.try_emplace(files::CleanPath(page.Export), dataFile.path, key);
      if (added) continue;
      return Fail("pages " + first->second.key + " of " + first->second.dataFile + " and " + key + " of " +
                  dataFile.path + " export the same path " + first->first);
    }
    return Ok();
  }

 private:
  struct Writer {
    Writer(std::string dataFile, std::string key) : dataFile(std::move(dataFile)), key(std::move(key)) {}
    std::string dataFile;
    std::string key;
  };
  std::unordered_map<std::string, Writer, text::SeededHash, std::equal_to<>> writers_;  // by cleaned export
};

// Why a template may be missing: without a final slash, -i names the
// directory the templates are looked up in by its parent.
void hintAtTrailingSlash(const std::string& templates, const std::string& key,
                         const std::string& templatePath) {
  if (templates.empty() || templates.ends_with('/') || files::Exists(templatePath)) return;
  const std::string below = files::JoinPath(templates, key);
  if (!files::Exists(below)) return;
  log::Warn("Template " + templatePath + " does not exist, but " + below +
            " does: templates are looked up in the directory that holds -i " + templates + "; write -i " +
            templates + "/ to look them up in " + templates + " itself");
}

// One page of a data file up to its output, with its messages: the page,
// or the error that stops the run.
Result<std::string> generateEntry(const std::string& dataPath, const std::string& key, types::PageData& page,
                                  const std::string& templates, const std::string& templateDirectory,
                                  TemplateCache& cache) {
  const std::string templatePath = files::JoinPath(templateDirectory, key);
  log::Info({"Generating with template ", templatePath});
  std::vector<std::string> missingPaths;
  auto generated = generatePage(page, templatePath, &cache, &missingPaths);
  if (!generated) {
    log::Error({"Error ", generated.error().Message(), " while generating ", templatePath});
    hintAtTrailingSlash(templates, key, templatePath);
    return std::unexpected(generated.error());
  }
  for (const std::string& path : missingPaths) {
    log::Warn({"Path ", path, " not found in the data of page ", key, " of ", dataPath, " (template ",
               templatePath, ")"});
  }
  return generated;
}

// Stages a generated page beside its output file, from the worker that
// generated it, when the output's directory is there already: directories
// are made on the committing thread alone, in the pages' order, so that a
// run that stops leaves none for the pages after the failure. Nothing is
// staged when that fails (staging makes no directory); writeEntry then
// writes the page and reports the error as it does for a page not staged.
std::optional<files::StagedFile> stageEntry(const types::PageData& page, const std::string& out,
                                            std::string_view generated) {
  const std::string outputPath = files::JoinPath(out, page.Export);
  auto staged = files::StageFile(outputPath, generated, kFileMode, files::Durability::NoFlush);
  if (!staged) return std::nullopt;
  return std::move(*staged);
}

// Writes one generated page to its output file: renames the file staged
// for it, or writes it now. `madeDirectory` is the directory the last page
// was written to, which is there already (pages of one directory mostly
// follow each other).
Status writeEntry(const types::PageData& page, const std::string& out, std::string_view generated,
                  std::optional<files::StagedFile>& staged, std::string& madeDirectory) {
  const std::string outputPath = files::JoinPath(out, page.Export);
  std::string directory = files::DirOf(outputPath);
  if (directory != madeDirectory) {
    if (auto made = files::MakeDirectories(directory, kDirectoryMode); !made) {
      log::Error({"Error ", made.error().Message(), " while creating directory ", directory});
      return made;
    }
    madeDirectory = std::move(directory);
  }
  log::Info({"Writing ", outputPath});
  Status written = staged ? staged->Commit()
                          : files::WriteFileAtomic(outputPath, generated, kFileMode, files::Durability::NoFlush);
  if (!written) {
    log::Error({"Error ", written.error().Message(), " while writing ", outputPath});
    return written;
  }
  return Ok();
}

// Generates the pages of one data file already read and checked; counts the
// pages written. Each page is generated once, so its record gives its texts
// up to the page's dataset. Pages are generated and staged side by side and
// renamed into place one after the other in the data file's order, with
// their lines in that order too; the first page that fails stops the run,
// and nothing of the pages after it is written (their staged files go with
// `pages`).
Status generateDataFile(DataFile& dataFile, const std::string& templates, const std::string& out,
                        TemplateCache& cache, std::size_t& written) {
  const std::string templateDirectory = files::DirOf(templates);
  struct PageWork {
    const std::string* key = nullptr;
    types::PageData* page = nullptr;
    log::Batch lines;
    Result<std::string> generated = std::string();
    std::optional<files::StagedFile> staged;
  };
  std::vector<PageWork> pages(dataFile.storage.size());
  std::size_t next = 0;
  for (auto& [key, page] : dataFile.storage) {
    pages[next].key = &key;
    pages[next].page = &page;
    ++next;
  }
  // Pages with the most records take longest.
  std::vector<std::uint64_t> weights;
  if (pool::Jobs() > 1) {
    weights.reserve(pages.size());
    for (const PageWork& work : pages) {
      const types::PageData& page = *work.page;
      weights.push_back(page.Text.size() + page.Images.size() + page.Anchors.size() + page.Translations.size() +
                        page.Meta.size() + 1);
    }
  }
  Status failed = Ok();
  std::string madeDirectory;
  log::Progress progress(pages.size());
  pool::RunOrdered(
      pages.size(),
      [&](std::size_t i) {
        PageWork& work = pages[i];
        work.lines.Open();
        work.generated =
            generateEntry(dataFile.path, *work.key, *work.page, templates, templateDirectory, cache);
        work.lines.Close();
        if (work.generated) {
          work.staged = stageEntry(*work.page, out, *work.generated);
          if (work.staged) std::string().swap(*work.generated);
        }
      },
      [&](std::size_t i) {
        PageWork& work = pages[i];
        work.lines.Write();
        progress.Advance(work.page->Export);
        if (!work.generated) {
          failed = std::unexpected(std::move(work.generated.error()));
          return false;
        }
        failed = writeEntry(*work.page, out, *work.generated, work.staged, madeDirectory);
        std::string().swap(*work.generated);
        work.staged.reset();
        if (!failed) return false;
        ++written;
        return true;
      },
      weights);
  return failed;
}

// The run up to its summary: every data file is read and checked before
// the first page is written.
Status generateRun(const GenerateOptions& options, std::size_t& dataFileCount, std::size_t& written) {
  const std::string& dataFiles = options.DataFiles.empty() ? options.Input : options.DataFiles;
  std::vector<std::string> paths;
  auto walked = files::Walk(dataFiles, [&paths](const std::string& path, files::EntryType type) -> Status {
    // Directories are only entered; links and other entries are read like
    // files when their name says they are data files.
    if (type != files::EntryType::Directory && files::ExtensionOf(path) == ".yaml") paths.push_back(path);
    return Ok();
  });
  if (!walked) return walked;
  if (paths.empty()) log::Warn("No data file found in " + dataFiles);
  // The data files read for the check are kept for their turn while their
  // texts add up to keptDataFileBytes (the first one, all of a run with
  // one data file, always); the others are read again in their turn, so
  // that memory does not grow with their number.
  ExportCheck check;
  std::vector<std::optional<DataFile>> kept(paths.size());
  std::size_t keptBytes = 0;
  // The data files of several languages share templates: those named more
  // than once are kept from their first use.
  TemplateCache cache;
  const std::string templateDirectory = files::DirOf(options.Input);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    auto dataFile = readDataFile(paths[i]);
    if (!dataFile) return std::unexpected(std::move(dataFile.error()));
    if (Status checked = check.Add(*dataFile); !checked) return checked;
    for (const auto& entry : dataFile->storage) cache.Expect(files::JoinPath(templateDirectory, entry.first));
    if (i == 0 || keptBytes + dataFile->bytes <= keptDataFileBytes) {
      keptBytes += dataFile->bytes;
      kept[i] = std::move(*dataFile);
    }
  }
  dataFileCount = paths.size();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::optional<DataFile> dataFile = std::move(kept[i]);
    kept[i].reset();
    if (!dataFile) {
      auto again = readDataFile(paths[i]);
      if (!again) return std::unexpected(std::move(again.error()));
      dataFile = std::move(*again);
    }
    if (Status generated = generateDataFile(*dataFile, options.Input, options.Output, cache, written);
        !generated) {
      return generated;
    }
    // The last one's records are many small blocks; the process's end
    // takes them back at once.
    if (i + 1 == paths.size()) pool::LeaveToProcessEnd(std::move(*dataFile));
  }
  return Ok();
}

}  // namespace

void SetKeptDataFileBytesForTesting(std::size_t bytes) { keptDataFileBytes = bytes; }

Result<std::string> Generate(const types::PageData& data, const std::string& name) {
  types::PageData page = data;
  return generatePage(page, name, nullptr);
}

Status GenerateFiles(const std::string& dataPath, const std::string& templates, const std::string& out) {
  auto dataFile = readDataFile(dataPath);
  if (!dataFile) return std::unexpected(std::move(dataFile.error()));
  if (Status checked = ExportCheck().Add(*dataFile); !checked) return checked;
  std::size_t written = 0;
  TemplateCache cache;
  return generateDataFile(*dataFile, templates, out, cache, written);
}

void GenerateHTML(const GenerateOptions& options, std::vector<Error>& errors) {
  const std::size_t warningsBefore = log::WarningCount();
  std::size_t dataFiles = 0;
  std::size_t written = 0;
  if (Status generated = generateRun(options, dataFiles, written); !generated) {
    errors.push_back(generated.error());
  }
  log::Info("Generated " + log::Count(written, "page") + " from " + log::Count(dataFiles, "data file") +
            ", " + log::Count(log::WarningCount() - warningsBefore, "warning"));
}

}  // namespace zarn::generate

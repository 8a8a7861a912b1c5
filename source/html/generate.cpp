#include "source/html/generate.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "libraries/markup/html/engine/engine.h"
#include "libraries/markup/html/node/budget.h"
#include "libraries/utilities/files/files.h"
#include "libraries/utilities/json/json.h"
#include "libraries/utilities/log/log.h"
#include "libraries/utilities/value/data-value.h"
#include "source/html/modifications.h"

namespace zarn::generate {
namespace {

constexpr mode_t kDirectoryMode = 0755;
constexpr mode_t kFileMode = 0644;

// The dataset takes the page's texts over instead of copying them: a page is
// generated once, and its record keeps what the modifications read (export
// and modifications).
DataValue take(std::string& value) { return DataValue::Text(std::move(value)); }

// A map of `keys` (in the map's order) to the texts, taken over.
template <std::size_t N>
DataValue record(const std::array<std::string_view, N>& keys, const std::array<std::string*, N>& texts) {
  DataValue::Map entry;
  for (std::size_t i = 0; i < N; ++i) entry.emplace_hint(entry.end(), keys[i], take(*texts[i]));
  return DataValue::AnyMap(std::move(entry));
}

DataValue metaSection(types::PageData& page) {
  DataValue::Map meta;
  for (auto& [name, content] : page.Meta) meta.emplace_hint(meta.end(), name, take(content));
  return DataValue::AnyMap(std::move(meta));
}

constexpr std::array<std::string_view, 4> kImageKeys = {"alt", "id", "source", "title"};
constexpr std::array<std::string_view, 4> kAnchorKeys = {"href", "hreflang", "id", "title"};
constexpr std::array<std::string_view, 1> kTextKeys = {"text"};

// A section of records keyed by their ids. Of records that share an id the
// last one stays. The records are taken in the order of their ids, so each
// entry goes in at the end of the map, and the map's nodes are made in key
// order, which keeps the lookups of a page's expressions close in memory.
// `entry` turns a record into its entry; when the entry holds the id too, the
// key is a copy of it.
enum class IdInEntry { Yes, No };

template <class Record, class Entry>
DataValue section(std::vector<Record>& records, Entry entry, IdInEntry idInEntry) {
  std::vector<Record*> order;
  order.reserve(records.size());
  for (Record& record : records) order.push_back(&record);
  std::stable_sort(order.begin(), order.end(),
                   [](const Record* a, const Record* b) { return a->Id < b->Id; });
  DataValue::Map map;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + 1 < order.size() && order[i + 1]->Id == order[i]->Id) continue;  // a later record wins
    std::string key = idInEntry == IdInEntry::Yes ? order[i]->Id : std::move(order[i]->Id);
    DataValue value = entry(*order[i]);
    map.emplace_hint(map.end(), std::move(key), std::move(value));
  }
  return DataValue::AnyMap(std::move(map));
}

DataValue imagesSection(types::PageData& page) {
  return section(
      page.Images,
      [](types::Image& image) {
        return record(kImageKeys, {&image.Alt, &image.Id, &image.Source, &image.Title});
      },
      IdInEntry::Yes);
}

DataValue anchorsSection(types::PageData& page) {
  return section(
      page.Anchors,
      [](types::Anchor& anchor) {
        return record(kAnchorKeys, {&anchor.Href, &anchor.HrefLang, &anchor.Id, &anchor.Title});
      },
      IdInEntry::Yes);
}

DataValue textSection(types::PageData& page) {
  return section(
      page.Text, [](types::TextRecord& text) { return record(kTextKeys, {&text.Text}); }, IdInEntry::No);
}

// Each block's mapping as JSON text; a block without one gives "null". A
// mapping that JSON cannot hold (a nested mapping with keys that are not
// all texts) fails, naming the block and the page's template.
Result<DataValue> translationsSection(const types::PageData& page, std::string_view name) {
  DataValue::Map blocks;
  for (const types::Translations& block : page.Translations) {
    auto encoded = json::Encode(block.KeyValues);
    if (!encoded) {
      return Fail("translations " + block.Id + " of " + std::string(name) + ": " + encoded.error().message);
    }
    DataValue::TextTextMap content;
    content.emplace("content", std::move(*encoded));
    blocks.insert_or_assign(block.Id, DataValue::FromTextTextMap(std::move(content)));
  }
  return DataValue::TextMap(std::move(blocks));
}

// A page key names a template file beside the others and an export path
// stays below the output directory, whatever a data file says.
Status checkEntry(const std::string& key, const types::PageData& page) {
  if (key == "." || key == ".." || key.find('/') != std::string::npos ||
      key.find('\0') != std::string::npos) {
    return Fail("page key " + key + " is not a file name");
  }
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

// Runs the template `name` through the engine over the dataset of `data`
// (whose content texts move into it) and appends the result to `page`. The
// page's tree may grow to the memory budget of the template and the data.
Status renderTemplate(types::PageData& data, const std::string& name, std::string& page) {
  std::size_t inputBytes = recordBytes(data);
  auto dataset = std::make_shared<DataValue::Map>();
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
  inputBytes += translationBytes(*translations);
  dataset->emplace("translations", std::move(*translations));

  engine::Engine engine = engine::New(dataset);
  auto templateText = files::ReadFile(name);
  if (!templateText) return std::unexpected(templateText.error());
  const html::MemoryBudget budget(inputBytes + templateText->size());
  engine.SetMemoryLimit(budget.Limit());
  engine.ProcessTemplate(page, std::move(*templateText));
  if (engine.OverBudget()) {
    page.clear();
    return std::unexpected(budget.ExceededError("page " + name));
  }
  return Ok();
}

// Renders the page of `data` like Generate; its content texts move into the
// page's dataset. The template text, the dataset and the engine's tree are
// gone before the modifications parse the page again.
Result<std::string> generatePage(types::PageData& data, const std::string& name) {
  std::string page;
  if (auto rendered = renderTemplate(data, name, page); !rendered) return std::unexpected(rendered.error());
  return doModifications(data, page);
}

}  // namespace

Result<std::string> Generate(const types::PageData& data, const std::string& name) {
  types::PageData page = data;
  return generatePage(page, name);
}

Status GenerateFiles(const std::string& dataPath, const std::string& templates, const std::string& out) {
  const std::string templateDirectory = files::DirOf(templates);
  auto bytes = files::ReadFile(dataPath);
  if (!bytes) return std::unexpected(bytes.error());
  auto storage = types::ReadPageDataStorage(*bytes);
  if (!storage) return std::unexpected(storage.error());
  std::string().swap(*bytes);  // the records hold copies

  // Each page is generated once, so its record gives its texts up to the
  // page's dataset.
  for (auto& [key, page] : *storage) {
    if (auto checked = checkEntry(key, page); !checked) return checked;
    const std::string templatePath = files::JoinPath(templateDirectory, key);
    log::Info("Generating with template " + templatePath);
    auto generated = generatePage(page, templatePath);
    if (!generated) {
      log::Error("Error " + generated.error().Message() + " while generating " + templatePath);
      return std::unexpected(generated.error());
    }

    const std::string outputPath = files::JoinPath(out, page.Export);
    const std::string directory = files::DirOf(outputPath);
    if (auto made = files::MakeDirectories(directory, kDirectoryMode); !made) {
      log::Error("Error " + made.error().Message() + " while creating directory " + directory);
      return made;
    }
    log::Info("Writing " + outputPath);
    if (auto written = files::WriteFileAtomic(outputPath, *generated, kFileMode, files::Durability::NoFlush);
        !written) {
      log::Error("Error " + written.error().Message() + " while writing " + outputPath);
      return written;
    }
  }
  return Ok();
}

void GenerateHTML(const GenerateOptions& options, std::vector<Error>& errors) {
  const std::string& dataFiles = options.DataFiles.empty() ? options.Input : options.DataFiles;
  auto walked = files::Walk(dataFiles, [&options](const std::string& path, files::EntryType type) -> Status {
    // Directories are only entered; links and other entries are read like
    // files when their name says they are data files.
    if (type == files::EntryType::Directory || files::ExtensionOf(path) != ".yaml") return Ok();
    return GenerateFiles(path, options.Input, options.Output);
  });
  if (!walked) errors.push_back(walked.error());
}

}  // namespace zarn::generate

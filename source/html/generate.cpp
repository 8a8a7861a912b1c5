#include "source/html/generate.h"

#include <memory>
#include <string>
#include <utility>

#include "libraries/markup/html/engine/engine.h"
#include "libraries/utilities/files/files.h"
#include "libraries/utilities/json/json.h"
#include "libraries/utilities/log/log.h"
#include "libraries/utilities/value/data-value.h"
#include "source/html/modifications.h"

namespace zarn::generate {
namespace {

constexpr mode_t kDirectoryMode = 0755;
constexpr mode_t kFileMode = 0644;

DataValue text(const std::string& value) { return DataValue::Text(value); }

DataValue metaSection(const types::PageData& page) {
  DataValue::Map meta;
  for (const auto& [name, content] : page.Meta) meta.insert_or_assign(name, text(content));
  return DataValue::AnyMap(std::move(meta));
}

// Records of one list that share an id leave the last one in the map.
DataValue imagesSection(const types::PageData& page) {
  DataValue::Map images;
  for (const types::Image& image : page.Images) {
    images.insert_or_assign(image.Id, DataValue::AnyMap({{"source", text(image.Source)},
                                                         {"alt", text(image.Alt)},
                                                         {"title", text(image.Title)},
                                                         {"id", text(image.Id)}}));
  }
  return DataValue::AnyMap(std::move(images));
}

DataValue anchorsSection(const types::PageData& page) {
  DataValue::Map anchors;
  for (const types::Anchor& anchor : page.Anchors) {
    anchors.insert_or_assign(anchor.Id, DataValue::AnyMap({{"href", text(anchor.Href)},
                                                           {"hreflang", text(anchor.HrefLang)},
                                                           {"title", text(anchor.Title)},
                                                           {"id", text(anchor.Id)}}));
  }
  return DataValue::AnyMap(std::move(anchors));
}

DataValue textSection(const types::PageData& page) {
  DataValue::Map texts;
  for (const types::TextRecord& record : page.Text) {
    texts.insert_or_assign(record.Id, DataValue::AnyMap({{"text", text(record.Text)}}));
  }
  return DataValue::AnyMap(std::move(texts));
}

// Each block's mapping as JSON text; a block without one gives "null".
Result<DataValue> translationsSection(const types::PageData& page) {
  DataValue::Map blocks;
  for (const types::Translations& block : page.Translations) {
    auto encoded = json::Encode(block.KeyValues);
    if (!encoded) return std::unexpected(encoded.error());
    blocks.insert_or_assign(block.Id, DataValue::FromTextTextMap({{"content", std::move(*encoded)}}));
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

}  // namespace

Result<std::string> Generate(const types::PageData& data, const std::string& name) {
  auto dataset = std::make_shared<DataValue::Map>();
  dataset->emplace("lang", text(data.Lang));
  dataset->emplace("title", text(data.Title));
  if (data.Title.empty()) log::Warn("No title set for " + name);
  log::Info("Generating " + data.Export + " with template " + name);
  dataset->emplace("meta", metaSection(data));
  dataset->emplace("images", imagesSection(data));
  dataset->emplace("anchors", anchorsSection(data));
  dataset->emplace("text", textSection(data));
  auto translations = translationsSection(data);
  if (!translations) return std::unexpected(translations.error());
  dataset->emplace("translations", std::move(*translations));

  engine::Engine engine = engine::New(dataset);
  auto templateText = files::ReadFile(name);
  if (!templateText) return std::unexpected(templateText.error());
  std::string page;
  engine.ProcessHtml(page, *templateText);
  return doModifications(data, page);
}

Status GenerateFiles(const std::string& dataPath, const std::string& templates, const std::string& out) {
  const std::string templateDirectory = files::DirOf(templates);
  auto bytes = files::ReadFile(dataPath);
  if (!bytes) return std::unexpected(bytes.error());
  auto storage = types::ReadPageDataStorage(*bytes);
  if (!storage) return std::unexpected(storage.error());

  for (const auto& [key, page] : *storage) {
    if (auto checked = checkEntry(key, page); !checked) return checked;
    const std::string templatePath = files::JoinPath(templateDirectory, key);
    log::Info("Generating with template " + templatePath);
    auto generated = Generate(page, templatePath);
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

/*
 * Loads data files and PO files for the translate commands and turns failures into errors for the
 * caller. ReadPoDirectory builds on ListPoFiles: it reads each listed file, settles its language
 * and stops at the first bad one, so callers get either the full set or an error. SourceLanguage
 * works on storage that is already read.
 */
#include "source/translate/inputs.h"

#include <algorithm>
#include <filesystem>

#include "libraries/utilities/files/files.h"

namespace zarn::translate {

Result<types::PageDataStorage> ReadDataFile(const std::string& path, std::string* bytes) {
  auto read = files::ReadFile(path);
  if (!read) return std::unexpected(std::move(read.error()));
  auto storage = types::ReadPageDataStorage(*read);
  if (!storage) return Fail(path + ": " + storage.error().message);
  // Moved out only after parsing has succeeded, so on an error the caller's string is left as it
  // was.
  if (bytes != nullptr) *bytes = std::move(*read);
  return storage;
}

Result<std::vector<std::string>> ListPoFiles(const std::string& directory) {
  if (auto type = files::Stat(directory); !type) {
    return std::unexpected(std::move(type.error()));
  } else if (*type != files::EntryType::Directory) {
    return Fail("open " + directory + ": not a directory");
  }
  std::error_code error;
  std::filesystem::directory_iterator entries(directory, error);
  if (error) return Fail("open " + directory + ": " + error.message());
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    // The length test drops a file named just ".po", so cutting the extension off a listed name
    // never leaves an empty string. is_directory with an error code does not throw; if it fails,
    // the name stays in the list.
    if (name.size() > 3 && name.ends_with(".po") && !entry.is_directory(error)) names.push_back(name);
  }
  // Directory iteration has no specified order. Sorting makes the result, and which file is
  // reported first, the same on each run.
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(files::JoinPath(directory, name));
  return paths;
}

Result<std::vector<LanguageFile>> ReadPoDirectory(const std::string& directory) {
  auto paths = ListPoFiles(directory);
  if (!paths) return std::unexpected(std::move(paths.error()));
  std::vector<LanguageFile> files;
  for (const std::string& path : *paths) {
    auto messages = Translations::Read(path);
    if (!messages) return std::unexpected(std::move(messages.error()));
    std::string language = messages->Language();
    // Without a Language header the file name decides: "pt_BR.po" gives "pt_BR". The tag check
    // below applies to both sources.
    if (language.empty()) {
      const std::string name = files::BaseOf(path);
      language = name.substr(0, name.size() - 3);
    }
    if (!IsLanguageTag(language)) {
      return Fail(path + ": language " + language + " is not a plain language tag");
    }
    for (const LanguageFile& earlier : files) {
      if (earlier.Language == language) {
        return Fail(path + ": language " + language + " is also the language of " + earlier.Path);
      }
    }
    files.push_back(LanguageFile{path, std::move(language), std::move(*messages)});
  }
  return files;
}

std::string SourceLanguage(const types::PageDataStorage& storage) {
  const auto pages = PagesInOrder(storage);
  if (pages.empty()) return "en";
  // The first page in natural key order decides. An empty lang there gives "en", even if later
  // pages have one.
  const std::string& lang = storage.find(*pages.front())->second.Lang;
  return lang.empty() ? "en" : lang;
}

}  // namespace zarn::translate

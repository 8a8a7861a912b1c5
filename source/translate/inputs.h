// Reading the inputs of the translate commands: data files and the PO files
// of a directory, each error naming its file.
#pragma once

#include <string>
#include <vector>

#include "libraries/utilities/error/error.h"
#include "source/translate/messages.h"
#include "source/types/page-data.h"

namespace zarn::translate {

// `bytes`, when given, receives the file as read.
Result<types::PageDataStorage> ReadDataFile(const std::string& path, std::string* bytes = nullptr);

struct LanguageFile {
  std::string Path;
  std::string Language;  // from the Language header, else the file name
  Translations Messages;
};

// Every "*.po" directly in `directory`, in byte order of names.
Result<std::vector<std::string>> ListPoFiles(const std::string& directory);
// Reads and checks them all: syntax, a plain language tag, one file per
// language.
Result<std::vector<LanguageFile>> ReadPoDirectory(const std::string& directory);

// The language of a site: its pages' lang, the first page's where they
// differ; "en" for a site without pages.
std::string SourceLanguage(const types::PageDataStorage& storage);

}  // namespace zarn::translate

// The `translate` commands: gettext PO files as the translators' store
// beside the data file, and one data file per language built from them.
#pragma once

#include <string>

#include "libraries/utilities/error/error.h"

namespace zarn::translate {

struct ExtractOptions {
  std::string DataFile;  // the source data file
  std::string Output;    // the PO template to write
};

struct UpdateOptions {
  std::string Template;     // the PO template
  std::string PoDirectory;  // its *.po files are brought up to date
  std::string Languages;    // comma-separated languages to create a PO for
};

struct ApplyOptions {
  std::string DataFile;
  std::string PoDirectory;
  std::string Output;   // directory for <lang>.yaml
  std::string Minimum;  // percent; empty for none
};

struct StatusOptions {
  std::string DataFile;
  std::string PoDirectory;
  bool Verbose = false;  // a row per page as well
};

struct ImportOptions {
  std::string DataFile;    // the source data file
  std::string Translated;  // a copy of it translated by hand
  std::string Output;      // the PO file to write
  std::string Language;    // empty: the translated pages' lang
};

// Writes a PO template of every offered value of the data file: one
// message per distinct context and source text, in order of first
// appearance, with "#:" references (page key and id) and, for body texts,
// the block around them read from the templates beside the data file.
Status Extract(const ExtractOptions& options);

// Merges every PO file of the directory with the template (msgmerge
// --previous) and creates <lang>.po for each language named that has none.
// Nothing is written unless every merge succeeds.
Status Update(const UpdateOptions& options);

// Writes <lang>.yaml for every PO file, and <source lang>.yaml unless a PO
// file is for the source language. Nothing is written when any input is bad.
Status Apply(const ApplyOptions& options);

// The counts of every language as a table (a row per page as well with
// Verbose).
Result<std::string> StatusTable(const StatusOptions& options);

// Writes a PO file whose translations come from a data file translated by
// hand, matched to the source by page and id.
Status Import(const ImportOptions& options);

}  // namespace zarn::translate

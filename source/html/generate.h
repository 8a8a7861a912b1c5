// Page generation (`html generate`): every page entry of every data file
// below the data-files directory is rendered from its template through the
// template engine, gets its modifications and is written below the output
// directory at its export path.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "libraries/utilities/error/error.h"
#include "source/types/page-data.h"

namespace zarn::generate {

struct GenerateOptions {
  std::string Input;      // directory with prepared html files
  std::string Output;     // directory to save generated files
  std::string DataFiles;  // directory with data files
};

// The command handler: walks the data-files directory (the input directory
// when the option is empty) and generates every ".yaml" file found, in
// lexical order of paths. Every data file is read and checked first (and
// kept for its turn while the data files kept add up to 64 MiB of text, the
// first always; read again in its turn beyond that): a data file that
// cannot be read, an entry that GenerateFiles refuses and two entries (of
// one or of two data files) with one export path stop the run before any
// page is written. The first failure ends the command and is
// appended to `errors`; pages written before it stay written. A directive
// path that a page's data lacks is logged as a warning. Ends with a summary
// line.
void GenerateHTML(const GenerateOptions& options, std::vector<Error>& errors);

// Generates every page of the data file `dataPath`. Templates are looked up
// in the directory part of `templates` (the input option: "site/" names the
// directory site, "site" its parent), pages are written to `out` joined with
// their export path (directories 0755, files 0644, each file replaced whole).
// A page key that is not a relative path inside the template directory
// (absolute, or with an empty or ".." segment), an export that is absolute
// or leads out of `out`, an entry without content and two entries with one
// export are errors, found before any page is written.
Status GenerateFiles(const std::string& dataPath, const std::string& templates, const std::string& out);

// Sets how much data file text a run keeps from its check (tests); 0 keeps
// only the first data file.
void SetKeptDataFileBytesForTesting(std::size_t bytes);

// Renders one page from its record and the template file `name`, with the
// page's modifications applied. Failing directives leave their elements as
// the template has them and are not reported.
Result<std::string> Generate(const types::PageData& data, const std::string& name);

}  // namespace zarn::generate

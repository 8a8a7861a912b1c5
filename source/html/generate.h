// Page generation (`html generate`): every page entry of every data file
// below the data-files directory is rendered from its template through the
// template engine, gets its modifications and is written below the output
// directory at its export path.
#pragma once

#include <string>
#include <vector>

#include "libraries/utilities/error/error.h"
#include "source/html/template-cache.h"
#include "source/types/page-data.h"

namespace zarn::generate {

struct GenerateOptions {
  std::string Input;      // directory with prepared html files
  std::string Output;     // directory to save generated files
  std::string DataFiles;  // directory with data files
};

// The command handler: walks the data-files directory (the input directory
// when the option is empty) and generates every ".yaml" file found, in
// lexical order of paths. The first failure ends the command and is appended
// to `errors`; pages written before it stay written.
void GenerateHTML(const GenerateOptions& options, std::vector<Error>& errors);

// Generates every page of the data file `dataPath`. Templates are looked up
// in the directory part of `templates` (the input option: "site/" names the
// directory site, "site" its parent), pages are written to `out` joined with
// their export path (directories 0755, files 0644, each file replaced whole).
// A page key that is no plain file name, an export that is absolute or leads
// out of `out`, and an entry without content are errors.
Status GenerateFiles(const std::string& dataPath, const std::string& templates, const std::string& out);
// GenerateFiles with the templates of a whole run, kept across data files.
Status GenerateFiles(const std::string& dataPath, const std::string& templates, const std::string& out,
                     TemplateCache& cache);

// Renders one page from its record and the template file `name`, with the
// page's modifications applied. Failing directives leave their elements as
// the template has them and are not reported.
Result<std::string> Generate(const types::PageData& data, const std::string& name);

}  // namespace zarn::generate

// The template preparation run (`template prepare`).
#pragma once

#include <string>
#include <vector>

#include "libraries/utilities/error/error.h"
#include "libraries/utilities/files/files.h"
#include "source/types/page-data.h"

namespace zarn::prepare {

struct PrepareOptions {
  std::string Input;
  std::string Output;
  std::string DataFile;
};

// The command handler: prepares every page below options.Input into
// options.Output and merges the data file. Failures are appended to `errors`.
// The run holds a lock on the data file; while another run holds it, the
// run waits a little and then fails. A data file that cannot be read or
// decoded stops the run before any page is prepared and stays as it is, as
// does a page file name that is not valid UTF-8. The templates and the data
// file replace the old ones together, after every one of them is written in
// full: if one cannot be written, none is replaced. When the walk stops
// early, no entry is deleted and entries of pages not prepared keep their
// content; the templates prepared so far and the data file are still
// written, so that the data file matches the templates.
void PrepareTemplate(const PrepareOptions& options, std::vector<Error>& errors);

// The data file's path: options.DataFile ("data.yaml" when empty), taken
// as it is when absolute, else inside options.Output.
std::string GetDataFile(const PrepareOptions& options);

// Prepares one page: loads it, fills the entry of its page key (the file
// name) in `storage`, creating the entry if needed, and saves the marked
// page as outputDirectory/<page key> (staged in `batch` when one is given,
// else written at once). Returns the page key, or the error of loading or
// saving (the entry may then be partly filled).
Result<std::string> PrepareHtmlFile(const std::string& inputPath, const std::string& outputDirectory,
                                    types::PageDataStorage& storage, files::WriteBatch* batch = nullptr);

// Test seam: every page counts its internal ids on a copy first, from a
// counter that starts in the wrong place, so that counts can come out
// wrong and pages are prepared again in their turn.
void CountIdsAheadForTesting(bool always);

}  // namespace zarn::prepare

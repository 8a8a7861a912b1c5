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
  // Keep the input's directory tree: a page's key is its path below Input.
  bool Tree = false;
};

// The command handler: prepares every page below options.Input into
// options.Output and merges the data file. Failures are appended to `errors`.
// The run holds a lock on the data file; while another run holds it, the
// run waits a little and then fails. Nothing is prepared or written when the
// data file cannot be read or decoded, when the input cannot be walked, when
// a page file name is not valid UTF-8, when two pages would have one page
// key, or when a template or the data file would be written over a page of
// the input. The templates and the data file replace the old ones together,
// after every one of them is written in full: if one cannot be written, none
// is replaced. When a page cannot be loaded or saved, the run stops there: no
// entry is deleted and entries of pages not prepared keep their content; the
// templates prepared so far and the data file are still written, so that
// the data file matches the templates. Ends with a summary line.
void PrepareTemplate(const PrepareOptions& options, std::vector<Error>& errors);

// The data file's path: options.DataFile ("data.yaml" when empty), taken
// as it is when absolute, else inside options.Output.
std::string GetDataFile(const PrepareOptions& options);

// The page key of `path`, a page found by walking `input`: its file name, or
// with `tree` its path below `input` ("tutorial/index.html"; the file name
// when `input` is the page itself).
std::string PageKeyOf(const std::string& input, const std::string& path, bool tree);

// Prepares one page: loads it, fills the entry of its page key in
// `storage`, creating the entry if needed, sets its export to
// <lang>/<page key> and saves the marked page as outputDirectory/<page key>
// (making the directories it needs; staged in `batch` when one is given,
// else written at once). Returns the page key, or the error of loading or
// saving (the entry may then be partly filled). The first form takes the
// file name as the key.
Result<std::string> PrepareHtmlFile(const std::string& inputPath, const std::string& outputDirectory,
                                    types::PageDataStorage& storage, files::WriteBatch* batch = nullptr);
Result<std::string> PrepareHtmlFile(const std::string& inputPath, const std::string& key,
                                    const std::string& outputDirectory, types::PageDataStorage& storage,
                                    files::WriteBatch* batch = nullptr);

// Test seam: with `always`, every page draws placeholder internal ids, also
// when its first id is known, their length guessed `lengthError` digits
// off, so that placeholders of the wrong length are replaced and pages are
// prepared again in their turn.
void PlaceholderIdsForTesting(bool always, int lengthError = 0);

}  // namespace zarn::prepare

// Fragment sync (`html sync`): copies the element that a selector picks in a
// source file over the matching element of every destination file, keeping
// chosen destination elements as they were.
#pragma once

#include <string>

#include "libraries/utilities/error/error.h"

namespace zarn::fragments {

// Runs the sync specification at `specificationPath` (read relative to the
// current working directory). For the length of the run the working
// directory is the specification's directory, so the relative paths in it
// resolve there; the previous one is restored on every way out.
//
// Every source and destination file is parsed and every entry applied before
// anything is written; the first failure ends the run and leaves all files as
// they were. Each destination is then rewritten whole through a temporary
// file renamed over it. Errors are the run's own ("keep node not found: ...",
// "could not find selector ... in ...") or those of the file, YAML and
// selector layers, unchanged. Ends with a summary line ("Synced 3
// destination files from 2 entries, 0 warnings").
Status SyncHtml(const std::string& specificationPath);

}  // namespace zarn::fragments

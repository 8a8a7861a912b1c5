// Snippet cut (`html cut`): cuts elements out of source files into files of
// their own, after replacing content and setting attributes on a copy of the
// source.
#pragma once

#include <string>

#include "libraries/utilities/error/error.h"

namespace zarn::fragments {

// Runs the snippets specification at `specificationPath` (read relative to
// the current working directory). For the length of the run the working
// directory is the specification's directory, so the relative paths in it
// resolve there; the previous one is restored on every way out.
//
// Every source file is parsed first; then each snippet, in order, is cut
// from its own copy of its source and written (through a temporary file
// renamed over the destination) as the outer HTML of one element. The first
// failure ends the run; snippets written before it stay written. A snippet
// selector that matches nothing is "could not find selector ... in ..."
// naming the source file, and leaves its destination untouched. Ends with
// a summary line ("Cut 4 snippets from 2 source files, 0 warnings").
Status CutHtml(const std::string& specificationPath);

}  // namespace zarn::fragments

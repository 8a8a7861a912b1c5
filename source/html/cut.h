// Snippet cut (`html cut`).
#pragma once

#include <string>

#include "libraries/utilities/error/error.h"

namespace zarn::fragments {

// Runs the snippets specification at `specificationPath`.
Status CutHtml(const std::string& specificationPath);

}  // namespace zarn::fragments

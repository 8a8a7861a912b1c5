// Fragment sync (`html sync`).
#pragma once

#include <string>

#include "libraries/utilities/error/error.h"

namespace zarn::fragments {

// Runs the sync specification at `specificationPath`.
Status SyncHtml(const std::string& specificationPath);

}  // namespace zarn::fragments

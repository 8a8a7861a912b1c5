// The page files that a floor is measured on.
#pragma once

#include <string>
#include <vector>

#include "libraries/utilities/error/error.h"

namespace zarn::bench {

// Every ".html" and ".htm" file below the given paths (a file path is taken
// as it is), each directory walked in byte order of names. The first error
// of a walk is returned.
Result<std::vector<std::string>> CollectPages(const std::vector<std::string>& paths);

}  // namespace zarn::bench

// The template preparation run (`template prepare`).
#pragma once

#include <string>
#include <vector>

#include "libraries/utilities/error/error.h"
#include "source/types/page-data.h"

namespace zarn::prepare {

struct PrepareOptions {
  std::string Input;
  std::string Output;
  std::string DataFile;
};

// The command handler: prepares every page below options.Input into
// options.Output and merges the data file. Failures are appended to `errors`.
void PrepareTemplate(const PrepareOptions& options, std::vector<Error>& errors);

}  // namespace zarn::prepare

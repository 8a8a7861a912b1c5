// Page generation (`html generate`).
#pragma once

#include <string>
#include <vector>

#include "libraries/utilities/error/error.h"

namespace zarn::generate {

struct GenerateOptions {
  std::string Input;      // directory with prepared html files
  std::string Output;     // directory to save generated files
  std::string DataFiles;  // directory with data files
};

// The command handler; failures are appended to `errors`.
void GenerateHTML(const GenerateOptions& options, std::vector<Error>& errors);

}  // namespace zarn::generate

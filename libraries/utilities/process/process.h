// Running another program: an argument vector handed to the program
// directly (found on PATH), never a shell, so no word is ever interpreted.
#pragma once

#include <string>
#include <vector>

#include "libraries/utilities/error/error.h"

namespace zarn::process {

struct Outcome {
  // The exit status; -1 when the program was ended by a signal.
  int Status = -1;
  // What it wrote on standard output and standard error, interleaved.
  std::string Output;
};

// Runs arguments[0] with `arguments`, standard input from /dev/null, and
// waits for it. An error when it cannot be started (not found, not
// executable); a program that runs and fails is an Outcome.
Result<Outcome> Run(const std::vector<std::string>& arguments);

}  // namespace zarn::process

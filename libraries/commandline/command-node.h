// A node of the parser's command tree (one per command, plus the root).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libraries/commandline/flag-set.h"

namespace zarn::commandline {

struct Command {
  std::string name;                  // the command word; the program name at the root
  std::unique_ptr<FlagSet> flagSet;  // named by `name`, writing into the parser's output
  std::map<std::string, std::string, std::less<>> tagMapping;    // option name -> field name
  std::map<std::string, std::string, std::less<>> proxyMapping;  // field name -> `map` attribute
  std::vector<std::unique_ptr<Command>> commands;                // in declaration order
  std::vector<std::string> valuePath;  // member names from the definition down to this record
  std::string functionName;            // the `call` attribute, empty if none
};

// The help text of `node` with the command words `words` (Usage line, the
// root's options, and each child command with its options).
std::string CreateHelp(const Command& root, const Command& node, const std::vector<std::string>& words);

}  // namespace zarn::commandline

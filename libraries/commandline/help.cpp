// Help texts: the general help of the command tree and the help of the
// deepest command given.
#include "libraries/commandline/command-node.h"
#include "libraries/commandline/settings.h"

namespace zarn::commandline {

namespace {

// Puts a newline between lines but none after the last, so the caller adds the closing one; an
// empty list adds nothing.
void appendLines(std::string& text, const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
}

}  // namespace

// `words` is the command path for the usage line. {"prog", "nested"} gives "Usage: prog nested [",
// while an empty path leaves `prefix` empty and gives "Usage:[" with no blank.
std::string CreateHelp(const Command& root, const Command& node, const std::vector<std::string>& words) {
  std::string prefix;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) prefix += ' ';
    prefix += words[i];
  }
  if (!prefix.empty()) prefix = " " + prefix + " ";
  std::string text = "Usage:" + prefix;
  // The global options are always the root's, whatever node is shown.
  const std::vector<std::string> global = FlagTable(*root.flagSet);
  if (!global.empty()) text += "[global options] ";
  if (!node.commands.empty()) text += "[command] ";
  text += "[arguments]\n";
  if (!global.empty()) {
    text += "\nGlobal Options:\n";
    appendLines(text, global);
    text += '\n';
  }
  // One level only: grandchildren are not listed, but they show up once ContextHelp moves `node`
  // down to their parent. A child without options keeps just its "Command:" line.
  for (const auto& child : node.commands) {
    text += "\nCommand: " + child->name + "\n";
    const std::vector<std::string> options = FlagTable(*child->flagSet);
    if (!options.empty()) {
      text += "\nOptions:\n";
      appendLines(text, options);
      text += '\n';
    }
  }
  return text;
}

std::string Settings::Help() const {
  if (command_ == nullptr) return {};
  return CreateHelp(*command_, *command_, {});
}

// Walks down from the root, at each level taking the first child whose option set has been parsed,
// and collects the names for the usage line. Parse must have run before; otherwise the walk ends
// at the root.
std::string Settings::ContextHelp() const {
  if (command_ == nullptr) return {};
  const Command* node = command_.get();
  std::vector<std::string> words = {node->name};
  for (;;) {
    const Command* next = nullptr;
    for (const auto& child : node->commands) {
      if (child->flagSet->Parsed()) {
        next = child.get();
        break;
      }
    }
    if (next == nullptr) break;
    node = next;
    words.push_back(node->name);
  }
  return CreateHelp(*command_, *node, words);
}

}  // namespace zarn::commandline

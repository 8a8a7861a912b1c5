// Parsing, assignment by member path, and dispatch to the handler.
#include "libraries/commandline/settings.h"

#include <new>

#include "libraries/commandline/command-node.h"
#include "libraries/utilities/pathaccess/convert.h"
#include "libraries/utilities/pathaccess/pathaccess.h"

namespace zarn::commandline {

namespace {

using pathaccess::Kind;
using pathaccess::Value;

Error missingCommand() { return Error("missing command", kMissingCommandError); }

std::string joinPath(const std::vector<std::string>& names, std::string_view last) {
  std::string path;
  for (const std::string& name : names) {
    path += name;
    path += '.';
  }
  path.append(last);
  return path;
}

bool isNull(const Value& value) {
  if (value.IsNothing()) return true;
  if (value.kind() != Kind::Reference && value.kind() != Kind::Slot) return false;
  return value.type().Target(value.address()).IsNothing();
}

// Converts the option's text to the field's kind and stores it. Returns
// false when the text does not convert (nothing is stored then).
bool storeOption(const Value& root, const std::string& path, const Value& field, const Flag& flag,
                 const std::string& text, std::vector<Error>& errors) {
  const Kind kind = field.kind();
  Status stored = Ok();
  if (kind == Kind::Bool) {
    auto parsed = pathaccess::ParseBool(text);
    if (!parsed) {
      errors.push_back(parsed.error());
      return false;
    }
    stored = pathaccess::SetValue(root, path, pathaccess::ValueOf(*parsed));
  } else if (pathaccess::IsSignedKind(kind)) {
    // Sized integers are stored as well; the option set kept the value
    // within the field's width.
    auto parsed = pathaccess::ParseInt(text);
    if (!parsed) {
      errors.push_back(parsed.error());
      return false;
    }
    const pathaccess::Int number = *parsed;
    stored = pathaccess::SetValue(root, path, pathaccess::ValueOf(number));
  } else if (pathaccess::IsFloatKind(kind)) {
    auto parsed = pathaccess::ParseFloat(text);
    if (!parsed) {
      errors.push_back(parsed.error());
      return false;
    }
    stored = pathaccess::SetValue(root, path, pathaccess::ValueOf(*parsed));
  } else if (kind == Kind::Text) {
    stored = pathaccess::SetValue(root, path, pathaccess::ValueOf(text));
  } else if (&field.type() == &StringFlags::ModelType()) {
    // The field's items, then the items given under this option name.
    StringFlags items = *static_cast<const StringFlags*>(field.address());
    items.insert(items.end(), flag.listValue.begin(), flag.listValue.end());
    stored = pathaccess::SetValue(root, path, pathaccess::ValueOf(items));
  }
  if (!stored) errors.push_back(stored.error());
  return true;
}

}  // namespace

// Options given at `node`, in ascending name order, so that of two names of
// one field the one sorting later is stored last.
void Settings::assignValues(const Command& node) {
  const Value root = definitions_->Reference();
  for (const Flag* flag : node.flagSet->Given()) {
    const std::string text = flag->ValueText();
    auto mapped = node.tagMapping.find(flag->name);
    if (mapped == node.tagMapping.end()) {
      errors_.push_back(Error("unknown flag " + flag->name, kUnknownFlagError));
      continue;
    }
    const std::string& fieldName = mapped->second;
    const std::string path = joinPath(node.valuePath, fieldName);
    auto field = pathaccess::GetValue(root, path);
    if (!field) {
      errors_.push_back(field.error());
      continue;
    }
    if (isNull(*field)) {
      errors_.push_back(Error("unknown flag " + flag->name, kUnknownFlagError));
      continue;
    }
    if (!storeOption(root, path, *field, *flag, text, errors_)) continue;
    if (auto proxy = node.proxyMapping.find(fieldName); proxy != node.proxyMapping.end()) {
      mapping_.insert_or_assign(proxy->second, text);
    }
  }
}

Settings& Settings::Parse(std::span<const std::string> words) {
  if (!errors_.empty()) return *this;
  if (command_ == nullptr) {
    errors_.push_back(missingCommand());
    return *this;
  }
  if (Status parsed = command_->flagSet->Parse(words); !parsed) {
    errors_.push_back(parsed.error());
    return *this;
  }
  assignValues(*command_);
  const std::vector<std::string> rest = command_->flagSet->Args();
  if (!rest.empty()) {
    descend(*command_, rest);
    if (!mapping_.empty() && proxy_ != nullptr) proxy_->Copy(mapping_);
  }
  return *this;
}

Settings& Settings::ParseOsArgs(int argc, const char* const* argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return Parse(words);
}

// Every child whose word equals the first word is parsed with the words
// after it, and descended into when words are left (an explicit stack
// instead of recursion).
void Settings::descend(Command& node, const std::vector<std::string>& words) {
  struct Frame {
    Command* node;
    std::vector<std::string> words;  // never empty
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({&node, words});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next >= frame.node->commands.size()) {
      stack.pop_back();
      continue;
    }
    Command& child = *frame.node->commands[frame.next++];
    if (child.name != frame.words.front()) continue;
    if (child.flagSet == nullptr) {
      errors_.push_back(Error("missing flag set for command " + child.name, kMissingFlagSetError));
      continue;
    }
    if (Status parsed = child.flagSet->Parse(std::span(frame.words).subspan(1)); !parsed) {
      errors_.push_back(parsed.error());
      continue;
    }
    assignValues(child);
    args_ = child.flagSet->Args();
    if (!args_.empty()) stack.push_back({&child, args_});  // `frame` is not used after this
  }
}

Settings& Settings::Execute() {
  std::lock_guard lock(mu_);
  if (!errors_.empty()) return *this;
  if (command_ == nullptr) {
    errors_.push_back(missingCommand());
    return *this;
  }
  if (!command_->flagSet->Parsed()) {
    errors_.push_back(Error("flag set not parsed", kNotParsedError));
    return *this;
  }
  wasExecuted_ = dispatch();
  return *this;
}

// Follows the first parsed command of each level down. A level where none
// was given records the hint and "missing command"; then, from the deepest
// command given upwards, the first with a handler runs, and each one passed
// without a handler records "missing function".
bool Settings::dispatch() {
  std::vector<Command*> chain;
  const std::vector<std::unique_ptr<Command>>* level = &command_->commands;
  while (!level->empty()) {
    Command* given = nullptr;
    for (const auto& candidate : *level) {
      if (candidate->flagSet != nullptr && candidate->flagSet->Parsed()) {
        given = candidate.get();
        break;
      }
    }
    if (given == nullptr) {
      if (hint_.empty()) {
        hint_ = "Did you mean: ";
        for (std::size_t i = 0; i < level->size(); ++i) {
          if (i > 0) hint_ += ", ";
          hint_ += (*level)[i]->name;
        }
        hint_ += "?";
      }
      errors_.push_back(missingCommand());
      break;
    }
    chain.push_back(given);
    level = &given->commands;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Command& command = **it;
    if (!command.functionName.empty() && callHandler(command.functionName)) return true;
    errors_.push_back(Error("missing function " + command.name, kMissingFunctionError));
  }
  return false;
}

// Runs a handler. Running out of memory ends the command, not the process:
// the handler's unwinding frees what it held, and the error is recorded
// like any other.
bool Settings::callHandler(const std::string& name) {
  try {
    return definitions_->Call(name, *this);
  } catch (const std::bad_alloc&) {
    errors_.push_back(Error("out of memory"));
    return true;
  }
}

bool Settings::WasExecuted() {
  std::lock_guard lock(mu_);
  return wasExecuted_;
}

bool Settings::MissingCommand() {
  std::lock_guard lock(mu_);
  for (const Error& error : errors_) {
    if (error.Is(kMissingCommandError)) return true;
  }
  return false;
}

bool Settings::HelpRequested() {
  std::lock_guard lock(mu_);
  for (const Error& error : errors_) {
    if (error.Is(kHelpRequestedError)) return true;
  }
  return false;
}

Settings& Settings::AddError(Error error) {
  errors_.push_back(std::move(error));
  return *this;
}

Settings& Settings::ResetErrors() {
  errors_.clear();
  return *this;
}

Settings& Settings::SetHint(std::string hint) {
  hint_ = std::move(hint);
  return *this;
}

std::string Settings::GetDefaults() {
  flagOutput_.clear();
  if (command_ != nullptr) command_->flagSet->PrintDefaults();
  return flagOutput_;
}

void Settings::PrintFlagOutput(std::ostream& out) const { out << flagOutput_ << '\n'; }
void Settings::GetFlagOutput(std::ostream& out) const { out << flagOutput_ << '\n'; }

}  // namespace zarn::commandline

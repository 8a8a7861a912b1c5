/*
 * Holds a set of named, typed options, reads them off the front of a word list and renders their
 * help table. The Add methods build a flag, keep its starting value as default text and register
 * it through add, which has to happen before Parse because an unregistered name is an error. Parse
 * copies the words and calls parseOne until it meets a non-option, "--", the end or an error; what
 * it did not consume stays in args_. Errors and help requests write the table built by FlagTable
 * to the output before they are returned.
 */
#include "libraries/commandline/flag-set.h"

#include "libraries/commandline/quoting.h"
#include "libraries/utilities/pathaccess/convert.h"
#include "libraries/utilities/pathaccess/model.h"
#include "libraries/utilities/value/data-value.h"

namespace zarn::commandline {

namespace {

std::string formatFloat(double value, int bits) {
  // A 32-bit option is formatted from the float, not the double: the float nearest 0.1 widens to
  // 0.10000000149011612, digits that nobody typed.
  if (bits == 32) return pathaccess::TextForm(pathaccess::ValueOf(static_cast<float>(value)));
  return FormatFloatShortest(value);
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += items[i];
  }
  return out;
}

// The message part of a value the option's kind rejects.
std::string rejection(const Error& error) {
  // Only a range error is told apart; every other failure reads as a parse error.
  return error.Is(pathaccess::kRangeError) ? "value out of range" : "parse error";
}

// Continuation lines get the same indent that FlagTable puts before the usage, so a usage of
// several lines stays in one column.
std::string replaceNewlines(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\n    \t";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string Flag::ValueText() const {
  switch (kind) {
    case FlagKind::Bool:
      return boolValue ? "true" : "false";
    case FlagKind::Int:
      return std::to_string(intValue);
    case FlagKind::Float:
      return formatFloat(floatValue, bits);
    case FlagKind::Text:
      return textValue;
    case FlagKind::List:
      return joined(listValue);
  }
  return {};
}

// A name starting with "-" or holding "=" could never be matched, since parseOne strips the dashes
// and cuts the name at the first "=".
Status FlagSet::add(Flag flag) {
  // Registration problems are definition errors of the program.
  if (!flag.name.empty() && flag.name[0] == '-') return Fail("flag " + Quote(flag.name) + " begins with -");
  if (flag.name.find('=') != std::string::npos) return Fail("flag " + Quote(flag.name) + " contains =");
  if (formal_.contains(flag.name)) return Fail(name_ + " flag redefined: " + flag.name);
  // The key is copied first because the flag, its name included, is moved into the map by the same
  // call.
  std::string key = flag.name;
  formal_.emplace(std::move(key), std::move(flag));
  return Ok();
}

Status FlagSet::AddBool(std::string name, bool value, std::string usage) {
  Flag flag{.name = std::move(name), .usage = std::move(usage), .kind = FlagKind::Bool, .boolValue = value};
  // Taken now, since parsing overwrites the value while the help must go on showing the default.
  flag.defaultText = flag.ValueText();
  return add(std::move(flag));
}

Status FlagSet::AddInt(std::string name, std::int64_t value, int bits, std::string usage) {
  Flag flag{.name = std::move(name),
            .usage = std::move(usage),
            .kind = FlagKind::Int,
            .bits = bits,
            .intValue = value};
  flag.defaultText = flag.ValueText();
  return add(std::move(flag));
}

Status FlagSet::AddFloat(std::string name, double value, int bits, std::string usage) {
  Flag flag{.name = std::move(name),
            .usage = std::move(usage),
            .kind = FlagKind::Float,
            .bits = bits,
            .floatValue = value};
  flag.defaultText = flag.ValueText();
  return add(std::move(flag));
}

Status FlagSet::AddText(std::string name, std::string value, std::string usage) {
  Flag flag{.name = std::move(name),
            .usage = std::move(usage),
            .kind = FlagKind::Text,
            .textValue = std::move(value)};
  flag.defaultText = flag.textValue;
  return add(std::move(flag));
}

// The default is text for the help table only: listValue starts empty and holds just what the
// command line adds.
Status FlagSet::AddList(std::string name, std::string defaultText, std::string usage) {
  Flag flag{.name = std::move(name),
            .usage = std::move(usage),
            .defaultText = std::move(defaultText),
            .kind = FlagKind::List};
  return add(std::move(flag));
}

// For "-n=5 file -v" with an int option n, the first word is consumed, "file" stops the loop, and
// args_ ends up as "file", "-v". Options after the first plain word are therefore not read.
Status FlagSet::Parse(std::span<const std::string> words) {
  parsed_ = true;
  args_.assign(words.begin(), words.end());
  next_ = 0;
  Status status = Ok();
  for (;;) {
    auto seen = parseOne();
    if (!seen) {
      status = std::unexpected(seen.error());
      break;
    }
    if (!*seen) break;
  }
  // Erased only after the loop, because parseOne works with views into these words.
  args_.erase(args_.begin(), args_.begin() + static_cast<std::ptrdiff_t>(next_));
  return status;
}

std::unexpected<Error> FlagSet::fail(std::string message) {
  *output_ += message;
  *output_ += '\n';
  *output_ += "Usage of " + name_ + ":\n";
  PrintDefaults();
  return Fail(std::move(message));
}

// Returns true after one option was stored, false where the options end, and an error otherwise.
Result<bool> FlagSet::parseOne() {
  if (next_ >= args_.size()) return false;
  const std::string& word = args_[next_];
  // A lone "-" counts as a plain word and stays in args_.
  if (word.size() < 2 || word[0] != '-') return false;
  std::size_t dashes = 1;
  if (word[1] == '-') {
    dashes = 2;
    if (word.size() == 2) {  // "--" ends the options and is dropped
      ++next_;
      return false;
    }
  }
  std::string_view name = std::string_view(word).substr(dashes);
  if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + word);
  ++next_;

  // Kept apart from the value itself, so that "-n=" gives an empty value and not a missing one.
  bool hasValue = false;
  std::string_view value;
  // Only the first "=" splits: "--n=a=b" gives the name "n" and the value "a=b".
  if (const std::size_t equals = name.find('=', 1); equals != std::string_view::npos) {
    value = name.substr(equals + 1);
    name = name.substr(0, equals);
    hasValue = true;
  }

  auto found = formal_.find(name);
  if (found == formal_.end()) {
    // Reached only when the program defines no such option itself, so its own "h" or "help" wins.
    if (name == "help" || name == "h") {
      *output_ += "Usage of " + name_ + ":\n";
      PrintDefaults();
      return Fail("flag: help requested", kHelpRequestedError);
    }
    return fail("flag provided but not defined: -" + std::string(name));
  }
  Flag& flag = found->second;

  // A Bool never takes the next word: in "-v false" the option becomes true and "false" ends the
  // options. Turning it off needs "-v=false".
  if (flag.kind == FlagKind::Bool) {
    if (hasValue) {
      auto parsed = pathaccess::ParseBool(value);
      if (!parsed) {
        return fail("invalid boolean value " + Quote(value) + " for -" + std::string(name) + ": " +
                    rejection(parsed.error()));
      }
      flag.boolValue = *parsed;
    } else {
      flag.boolValue = true;
    }
  } else {
    if (!hasValue && next_ < args_.size()) {
      // So "-n -5" reads -5, and even "--" is taken as a value here.
      value = args_[next_++];  // the next word, whatever it looks like
      hasValue = true;
    }
    if (!hasValue) return fail("flag needs an argument: -" + std::string(name));
    const auto invalid = [&](const Error& error) {
      return fail("invalid value " + Quote(value) + " for flag -" + std::string(name) + ": " +
                  rejection(error));
    };
    switch (flag.kind) {
      case FlagKind::Int: {
        auto parsed = pathaccess::ParseInt(value, pathaccess::IntegerBase::Prefixed, flag.bits);
        if (!parsed) return invalid(parsed.error());
        flag.intValue = *parsed;
        break;
      }
      case FlagKind::Float: {
        auto parsed = pathaccess::ParseFloat(value, flag.bits);
        if (!parsed) return invalid(parsed.error());
        flag.floatValue = *parsed;
        break;
      }
      case FlagKind::List:
        // Repeating a list option appends, while the other kinds keep the last value.
        flag.listValue.emplace_back(value);
        break;
      default:
        flag.textValue.assign(value);
        break;
    }
  }
  // Recorded only once the value was accepted, so a rejected option does not show up in Given
  // through that attempt.
  actual_.insert(flag.name);
  return true;
}

std::vector<const Flag*> FlagSet::Given() const {
  std::vector<const Flag*> given;
  // The lookup cannot miss, as actual_ receives only names of registered flags. The pointers refer
  // to the flags inside this set.
  for (const std::string& name : actual_) given.push_back(&formal_.find(name)->second);
  return given;
}

std::vector<const Flag*> FlagSet::All() const {
  std::vector<const Flag*> all;
  for (const auto& [name, flag] : formal_) all.push_back(&flag);
  return all;
}

void FlagSet::PrintDefaults() const {
  for (const std::string& line : FlagTable(*this)) {
    *output_ += line;
    *output_ += '\n';
  }
}

// Compares text, not values; FlagTable uses it to leave out defaults that say nothing.
bool IsZeroValue(const Flag& flag, std::string_view defaultText) {
  switch (flag.kind) {
    case FlagKind::Bool:
      return defaultText == "false";
    case FlagKind::Int:
    case FlagKind::Float:
      return defaultText == "0";
    case FlagKind::Text:
    case FlagKind::List:
      return defaultText.empty();
  }
  return false;
}

std::vector<std::string> FlagTable(const FlagSet& flags) {
  std::vector<std::string> lines;
  for (const Flag* flag : flags.All()) {
    std::string line = "  -" + flag->name;
    std::string usage = flag->usage;
    std::string valueName;
    bool named = false;
    // A usage of "read `file` now" gives the value name "file" and the text "read file now". A
    // single back quote is left in place and the kind supplies the name.
    if (const std::size_t open = usage.find('`'); open != std::string::npos) {
      if (const std::size_t close = usage.find('`', open + 1); close != std::string::npos) {
        valueName = usage.substr(open + 1, close - open - 1);
        // The closing quote goes first, so that the opening one's position still holds.
        usage.erase(close, 1);
        usage.erase(open, 1);
        named = true;
      }
    }
    if (!named) {
      switch (flag->kind) {
        case FlagKind::Text:
          valueName = "string";
          break;
        case FlagKind::Int:
          valueName = "int";
          break;
        case FlagKind::Float:
          valueName = "float";
          break;
        case FlagKind::Bool:
          break;
        case FlagKind::List:
          valueName = "value";
          break;
      }
    }
    if (!valueName.empty()) line += " " + valueName;
    // Four characters are the indent, the dash and a one-letter name without a value name, as in "
    // -v"; only then does the usage fit on the same line.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    line += replaceNewlines(usage);
    if (!IsZeroValue(*flag, flag->defaultText)) {
      line +=
          " (default " + (flag->kind == FlagKind::Text ? Quote(flag->defaultText) : flag->defaultText) + ")";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace zarn::commandline

// The option set of one command: typed options, parsing of a word list with
// errors returned (never fatal), and a usage listing. Everything it writes
// (error lines, usage listings) goes into the output text it is given.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/utilities/error/error.h"

namespace zarn::commandline {

// The error kind of "flag: help requested".
inline constexpr std::string_view kHelpRequestedError = "HelpRequestedError";

enum class FlagKind { Bool, Int, Float, Text, List };

struct Flag {
  std::string name;
  std::string usage;
  std::string defaultText;  // the value text at registration
  FlagKind kind = FlagKind::Text;
  int bits = 64;  // integers and floats: the width of the field behind the option

  bool boolValue = false;
  std::int64_t intValue = 0;
  double floatValue = 0;
  std::string textValue;
  std::vector<std::string> listValue;  // the items given, in order

  // The current value as text: "true"/"false", decimal, the shortest float
  // form, the text itself, or the list items joined with ",".
  std::string ValueText() const;
};

class FlagSet {
 public:
  // `output` must outlive the set.
  FlagSet(std::string name, std::string& output) : name_(std::move(name)), output_(&output) {}

  // Registration fails for a name already registered, a name that begins
  // with "-" and a name that contains "=".
  Status AddBool(std::string name, bool value, std::string usage);
  Status AddInt(std::string name, std::int64_t value, int bits, std::string usage);
  Status AddFloat(std::string name, double value, int bits, std::string usage);
  Status AddText(std::string name, std::string value, std::string usage);
  // A repeatable option; each occurrence appends one item. `defaultText` is
  // shown as its default.
  Status AddList(std::string name, std::string defaultText, std::string usage);

  // Parses options from the front of `words` until the first word that is
  // not an option; the rest are the leftover words. Stops at the first
  // failure and returns it (its message also goes to the output, followed by
  // the usage listing).
  Status Parse(std::span<const std::string> words);
  bool Parsed() const { return parsed_; }
  const std::vector<std::string>& Args() const { return args_; }

  const std::string& Name() const { return name_; }
  // The options given on the command line, each once, and all registered
  // options; both in ascending byte order of name.
  std::vector<const Flag*> Given() const;
  std::vector<const Flag*> All() const;
  // Writes the option lines of the usage listing, each followed by "\n".
  void PrintDefaults() const;

 private:
  Status add(Flag flag);
  // One option; false when option reading ends.
  Result<bool> parseOne();
  std::unexpected<Error> fail(std::string message);

  std::string name_;
  std::string* output_;
  std::map<std::string, Flag, std::less<>> formal_;
  std::set<std::string, std::less<>> actual_;
  bool parsed_ = false;
  std::vector<std::string> args_;
  std::size_t next_ = 0;
};

// One line per registered option, in ascending name order: "  -" + name,
// the value name, then on the same line after a tab (one-letter booleans)
// or on the next after four blanks and a tab, the usage text and the
// default when it is not the zero value.
std::vector<std::string> FlagTable(const FlagSet& flags);

// Whether `defaultText` is the text of a zero value of the flag's kind.
bool IsZeroValue(const Flag& flag, std::string_view defaultText);

}  // namespace zarn::commandline

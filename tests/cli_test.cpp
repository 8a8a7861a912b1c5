// The command line as a user meets it: the built zarn is run and its
// standard output, standard error and exit status are compared whole.
#include <gtest/gtest.h>

#include "tests/run-zarn.h"

namespace zarn::testing {
namespace {

// An empty text becomes "-/-", so a build value that is not set is expected in the output as that
// mark. The text must not be null, as its first character is read at once.
std::string orUnset(const char* text) { return text[0] == '\0' ? "-/-" : text; }

// Opens the expected standard output of each case, failing ones included, so the cases leave it
// out of their own text.
const std::string kVersionLine = "Version: " + orUnset(ZARN_EXPECTED_VERSION) + "\n";

// Ends in an empty line: one newline more than the text Settings::Help() gives in
// DefinitionTest.HelpTexts.
constexpr const char* kHelp =
    "Usage:[command] [arguments]\n"
    "\n"
    "Command: help\n"
    "\n"
    "Command: template\n"
    "\n"
    "Command: html\n"
    "\n"
    "Command: translate\n"
    "\n"
    "Command: version\n"
    "\n";

// One run of the program: args are the words after the program's name, and name only labels a
// failure.
struct CliCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;  // after the version line
  int status;
};

TEST(CliTest, CommandLineOutcomes) {
  // Each part falls back on its own: with all three unset the line is "-/- -/- (-/-)".
  const std::string version = orUnset(ZARN_EXPECTED_MNEMONIC) + " " + orUnset(ZARN_EXPECTED_VERSION) + " (" +
                              orUnset(ZARN_EXPECTED_BUILD_DATE) + ")\n";
  // An unknown first word gives one message. A known group without a valid subcommand gives two,
  // the second naming the group. A bad option is reported alone, without "missing command".
  const CliCase cases[] = {
      {"no arguments", {}, "missing command\n", 1},
      {"version", {"version"}, version, 0},
      {"version ignores further words", {"version", "extra", "-x"}, version, 0},
      {"help", {"help"}, kHelp, 0},
      {"help ignores further words", {"help", "extra", "words"}, kHelp, 0},
      {"unknown command", {"foo"}, "missing command\n", 1},
      {"template alone", {"template"}, "missing command\nmissing function template\n", 1},
      {"html alone", {"html"}, "missing command\nmissing function html\n", 1},
      {"translate alone", {"translate"}, "missing command\nmissing function translate\n", 1},
      {"unknown subcommand", {"template", "nope"}, "missing command\nmissing function template\n", 1},
      {"unknown html subcommand", {"html", "prepare"}, "missing command\nmissing function html\n", 1},
      {"undeclared option", {"html", "sync", "-x"}, "flag provided but not defined: -x\n", 1},
      {"option before its command word",
       {"html", "-s", "f", "sync"},
       "flag provided but not defined: -s\n",
       1},
      {"option before any command",
       {"-i", "a", "template", "prepare"},
       "flag provided but not defined: -i\n",
       1},
      {"option without its value", {"html", "sync", "-s"}, "flag needs an argument: -s\n", 1},
      {"three dashes", {"html", "sync", "---x"}, "bad flag syntax: ---x\n", 1},
      {"equals sign as name", {"html", "cut", "-=x"}, "bad flag syntax: -=x\n", 1},
      {"-h", {"template", "prepare", "-h"}, "flag: help requested\n", 1},
      {"-help", {"html", "generate", "-help"}, "flag: help requested\n", 1},
      {"--h", {"html", "cut", "--h"}, "flag: help requested\n", 1},
      {"--help before a command", {"--help"}, "flag: help requested\n", 1},
      {"help as a subcommand word", {"template", "help"}, "missing command\nmissing function template\n", 1},
  };
  ScratchDirectory scratch;
  ASSERT_FALSE(scratch.path().empty());
  for (const CliCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = RunZarn(ZARN_BINARY, c.args, scratch.path());
    EXPECT_EQ(result.out, kVersionLine + c.out);
    // Errors are expected on standard output, so this stays empty for the failing cases too.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, c.status);
  }
}

}  // namespace
}  // namespace zarn::testing

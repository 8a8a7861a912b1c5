/*
 * Pins the exact text of the general and the contextual help, byte for byte. The record types
 * below declare options and commands through attribute texts, New builds a settings tree from
 * them, and the tests compare its help with literals assembled from two shared option tables. A
 * change in option order, indentation or default formatting therefore fails several tests at once.
 */
#include <gtest/gtest.h>

#include "libraries/commandline/settings.h"

namespace zarn::commandline {
namespace {

using pathaccess::Member;
using pathaccess::RecordType;
using pathaccess::Type;

// One field with a short and a long name. Each name is registered as its own option, which is why
// kSpecLines has two entries with the same usage text.
struct Leaf {
  std::string Spec;
  static const Type& ModelType() {
    static const RecordType type = RecordType::Declare<Leaf>(
        "Leaf", {Member<&Leaf::Spec>("Spec", R"(short:"s" long:"spec" description:"Spec file")")});
    return type;
  }
};

// Has commands but no options of its own, so it covers the branches that leave out an option
// section. The description given to `First` appears in no expected text: help prints a command's
// name without it.
struct Group {
  Leaf First;
  Leaf Second;
  static const Type& ModelType() {
    static const RecordType type = RecordType::Declare<Group>(
        "Group", {Member<&Group::First>("First", R"(command:"first" description:"not shown")"),
                  Member<&Group::Second>("Second", R"(command:"second")")});
    return type;
  }
};

// Root options of every kind, each showing one rule of the option table.
struct Globals {
  bool Verbose = false;
  // A true default is not the zero value and is printed, unlike the false of `Verbose`.
  bool Color = true;
  pathaccess::Int Count = 3;
  pathaccess::Int Zero = 0;
  // The embedded quote shows that a text default is printed as an escaped literal.
  std::string Name = "a\"b";
  // Held as a 32-bit float, it must print as 0.1 and not with the extra digits that widening to
  // double would bring out.
  float Ratio = 0.1F;
  StringFlags Tags = {"a", "b"};
  Group Nested;
  Leaf Single;

  static const Type& ModelType() {
    static const RecordType type = RecordType::Declare<Globals>(
        "Globals", {Member<&Globals::Verbose>("Verbose", R"(short:"v" description:"verbose")"),
                    Member<&Globals::Color>("Color", R"(long:"color" description:"use colour")"),
                    Member<&Globals::Count>("Count", R"(short:"n" description:"count")"),
                    Member<&Globals::Zero>("Zero", R"(long:"zero" description:"zero")"),
                    Member<&Globals::Name>("Name", R"(long:"name" description:"Path to `file` to read")"),
                    Member<&Globals::Ratio>("Ratio", "long:\"ratio\" description:\"two\\nlines\""),
                    Member<&Globals::Tags>("Tags", R"(short:"t" description:"single ` quote")"),
                    Member<&Globals::Nested>("Nested", R"(command:"nested")"),
                    Member<&Globals::Single>("Single", R"(command:"single")")});
    return type;
  }
};

// Ordered by option name, not by field: "n" comes before "name" because a prefix sorts first. The
// word in backquotes in the description of `Name` replaces the value name and loses its quotes,
// while the lone backquote of `Tags` stays and the value name falls back to "value". A line break
// in a description is followed by the same indent, as in "two" and "lines".
constexpr const char* kGlobalLines =
    "  -color\n    \tuse colour (default true)\n"
    "  -n int\n    \tcount (default 3)\n"
    "  -name file\n    \tPath to file to read (default \"a\\\"b\")\n"
    "  -ratio float\n    \ttwo\n    \tlines (default 0.1)\n"
    "  -t value\n    \tsingle ` quote (default a,b)\n"
    "  -v\tverbose\n"
    "  -zero int\n    \tzero\n";

constexpr const char* kSpecLines = "  -s string\n    \tSpec file\n  -spec string\n    \tSpec file\n";

// Help passes no command words, so the program name is missing after "Usage:". GetDefaults clears
// the shared output before writing, hence Output holds one copy of the table afterwards.
TEST(HelpTest, GeneralHelpListsRootOptionsAndDirectChildren) {
  auto settings = New("prog", Globals{});
  EXPECT_EQ(settings->Help(), std::string("Usage:[global options] [command] [arguments]\n"
                                          "\nGlobal Options:\n") +
                                  kGlobalLines +
                                  "\nCommand: nested\n"
                                  "\nCommand: single\n"
                                  "\nOptions:\n" +
                                  kSpecLines);
  EXPECT_EQ(settings->GetDefaults(), kGlobalLines);
  EXPECT_EQ(settings->Output(), kGlobalLines);
}

// The cases go one level deeper each time, then end in a failure. At a node without child commands
// "[command]" disappears, yet the root's options stay.
TEST(HelpTest, ContextHelpFollowsTheGivenCommands) {
  const struct {
    std::vector<std::string> words;
    std::string expected;
  } cases[] = {
      {{},
       std::string("Usage: prog [global options] [command] [arguments]\n\nGlobal Options:\n") + kGlobalLines +
           "\nCommand: nested\n\nCommand: single\n\nOptions:\n" + kSpecLines},
      {{"nested"},
       std::string("Usage: prog nested [global options] [command] [arguments]\n\nGlobal Options:\n") +
           kGlobalLines + "\nCommand: first\n\nOptions:\n" + kSpecLines + "\nCommand: second\n\nOptions:\n" +
           kSpecLines},
      {{"nested", "second", "-s", "x"},
       std::string("Usage: prog nested second [global options] [arguments]\n\nGlobal Options:\n") +
           kGlobalLines},
      // A failed parse still marks the command as given.
      {{"single", "-x"},
       std::string("Usage: prog single [global options] [arguments]\n\nGlobal Options:\n") + kGlobalLines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.empty() ? "(none)" : c.words[0]);
    // A new tree for each case, since parsed marks and recorded errors would carry over to the
    // next one.
    auto settings = New("prog", Globals{});
    settings->Parse(c.words);
    EXPECT_EQ(settings->ContextHelp(), c.expected);
  }
}

// Without root options both "[global options]" and its section vanish. The last check uses an
// empty program name and a root without commands.
TEST(HelpTest, TreeWithoutRootOptions) {
  auto settings = New("prog", Group{});
  EXPECT_EQ(settings->Help(), std::string("Usage:[command] [arguments]\n\nCommand: first\n\nOptions:\n") +
                                  kSpecLines + "\nCommand: second\n\nOptions:\n" + kSpecLines);
  settings->Parse(std::vector<std::string>{"first", "-s", "a"});
  EXPECT_EQ(settings->ContextHelp(), "Usage: prog first [arguments]\n");
  EXPECT_EQ(New("", Leaf{})->Help(),
            std::string("Usage:[global options] [arguments]\n\nGlobal Options:\n") + kSpecLines);
}

}  // namespace
}  // namespace zarn::commandline

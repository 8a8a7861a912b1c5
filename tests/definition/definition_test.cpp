// The program's command definition under the parser. Only Parse is run (and
// Execute for the help and version commands), so the handlers that do the
// real work are not reached.
#include <gtest/gtest.h>

#include "libraries/commandline/tag-map.h"
#include "libraries/utilities/pathaccess/pathaccess.h"
#include "source/command.h"

namespace zarn::command {
namespace {

// Joins the messages in the order they are held, each ended by a newline. Without errors the
// result is empty, which is what the callers compare with.
std::string errorsOf(const commandline::Settings& settings) {
  std::string out;
  for (const Error& error : settings.Errors()) out += error.message + "\n";
  return out;
}

// Each call starts from a new definition, so no option value carries over from one case to the
// next. "prog" is the name that the ContextHelp usage lines show. Errors are not checked here; a
// caller that cares reads them with errorsOf.
std::unique_ptr<commandline::Settings> parse(std::vector<std::string> words) {
  auto settings = commandline::New("prog", NewDefinition());
  settings->Parse(words);
  return settings;
}

// Each case goes from words to a field: parse, take the filled Definition, then read one dotted
// path from it.
TEST(DefinitionTest, OptionsReachTheirFields) {
  // The rules behind the less obvious rows: short and long names fill the same field and the last
  // one wins, so "-i in" followed by "--input other" gives "other". The first word that is no
  // option ends the options, so "word -i in" leaves Input empty. An option that needs a value
  // takes the next word whatever it looks like, so "--output -i" stores "-i". Fields not given
  // keep their defaults, "data.yaml" or "false" for example.
  const struct {
    std::vector<std::string> words;
    const char* path;
    const char* expected;
  } cases[] = {
      {{"template", "prepare", "-i", "in", "-o", "out", "--input", "other"},
       "Template.Prepare.Input",
       "other"},
      {{"template", "prepare", "-i", "in", "-o", "out", "--input", "other"},
       "Template.Prepare.Output",
       "out"},
      {{"template", "prepare", "-i", "a", "-i", "b"}, "Template.Prepare.Input", "b"},
      {{"template", "prepare", "word", "-i", "in"}, "Template.Prepare.Input", ""},
      {{"template", "prepare"}, "Template.Prepare.DataFile", "data.yaml"},
      {{"template", "prepare", "--data-file=other.yaml"}, "Template.Prepare.DataFile", "other.yaml"},
      {{"template", "prepare"}, "Template.Prepare.Tree", "false"},
      {{"template", "prepare", "-t", "-i", "in"}, "Template.Prepare.Tree", "true"},
      {{"template", "prepare", "-i", "in", "--tree"}, "Template.Prepare.Tree", "true"},
      {{"html", "generate", "-d", "data", "-i", "in", "-o", "out"}, "HTML.Generate.DataFiles", "data"},
      {{"html", "generate", "--output", "-i"}, "HTML.Generate.Output", "-i"},
      {{"html", "sync"}, "HTML.Sync.Specification", ""},
      {{"html", "sync", "-s", "sync.yaml"}, "HTML.Sync.Specification", "sync.yaml"},
      {{"html", "cut", "--specification", "cut.yaml"}, "HTML.Cut.Specification", "cut.yaml"},
      {{"html", "cut", "--specification", "cut.yaml"}, "HTML.Sync.Specification", ""},
      {{"translate", "extract", "-d", "t/data.yaml", "-o", "site.pot"},
       "Translate.Extract.Output",
       "site.pot"},
      {{"translate", "update", "-t", "site.pot", "-p", "po", "-l", "de,fr"},
       "Translate.Update.Languages",
       "de,fr"},
      {{"translate", "apply", "--po-directory=po", "-m", "80"}, "Translate.Apply.Minimum", "80"},
      {{"translate", "apply", "--po-directory=po", "-m", "80"}, "Translate.Apply.PoDirectory", "po"},
      {{"translate", "status", "-v"}, "Translate.Status.Verbose", "true"},
      {{"translate", "status"}, "Translate.Status.Verbose", "false"},
      {{"translate", "import", "-t", "de.yaml", "-l", "de"}, "Translate.Import.Translated", "de.yaml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto settings = parse(c.words);
    // A parse error ends the whole test here, since a field read after it would say little.
    ASSERT_EQ(errorsOf(*settings), "");
    Definition values = settings->GetValues<Definition>();
    Definition* reference = &values;
    auto read = pathaccess::GetValue(pathaccess::ValueOf(reference), c.path);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    // The text form lets one string column cover flags as well as texts: a set flag reads "true".
    EXPECT_EQ(pathaccess::TextForm(*read), c.expected);
  }
  // From the first plain word on, everything is left over as arguments, in order and with what
  // looks like an option among it.
  EXPECT_EQ(parse({"template", "prepare", "word", "-i", "in"})->Args(),
            (std::vector<std::string>{"word", "-i", "in"}));
}

TEST(DefinitionTest, PathAccessOnTheDefinition) {
  Definition definition = NewDefinition();
  Definition* reference = &definition;
  // The root is made from a pointer, so that SetValue writes into `definition` itself. The last
  // check of this test passes the record instead and is refused.
  const pathaccess::Value root = pathaccess::ValueOf(reference);
  auto dataFile = pathaccess::GetValue(root, "Template.Prepare.DataFile");
  ASSERT_TRUE(dataFile.has_value());
  EXPECT_EQ(pathaccess::TextForm(*dataFile), "data.yaml");

  const std::string file = "sync.yaml";
  // After the one path that works come three ways to fail: a name that does not exist, a path that
  // stops at a record while the value is a string, and a path that goes on below a string. Each
  // message repeats the full path, not just the part that failed.
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"HTML.Sync.Specification", "ok"},
      {"HTML.Nope.Specification", "invalid path HTML.Nope.Specification"},
      {"HTML.Sync", "invalid type for path HTML.Sync: expected SpecificationCommand, got string"},
      {"HTML.Sync.Specification.x", "unsupported type string at top of path HTML.Sync.Specification.x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Status status = pathaccess::SetValue(root, c.path, pathaccess::ValueOf(file));
    // The error is read only when the status is false; success is written as "ok" so that both
    // outcomes fit one column.
    EXPECT_EQ(status ? "ok" : status.error().message, c.expected);
  }
  // The first case wrote through the pointer, and the three refused calls after it left that value
  // in place.
  EXPECT_EQ(definition.HTML.Sync.Specification, "sync.yaml");
  // Path and value would fit here; what makes the call fail is that the root is not a pointer.
  const Status direct = pathaccess::SetValue(pathaccess::ValueOf(definition), "HTML.Cut.Specification",
                                             pathaccess::ValueOf(file));
  EXPECT_EQ(direct ? "ok" : direct.error().message, "cannot set HTML.Cut.Specification");
}

// Compares the "call" tags of the declared fields with the handlers that FindHandler knows. Only
// types are walked, so no command runs.
TEST(DefinitionTest, EveryCallNamesAHandler) {
  // Walk the declared tree (records only hold commands and text options).
  std::vector<const pathaccess::Type*> pending = {&Definition::ModelType()};
  int calls = 0;
  while (!pending.empty()) {
    const pathaccess::Type* record = pending.back();
    pending.pop_back();
    for (const pathaccess::Field& field : record->Fields()) {
      const commandline::TagMap tags = commandline::GetTagMap(field.tag);
      const std::string_view call = commandline::TagValue(tags, "call");
      // Fields without a "call" tag, such as options, name no handler and are passed over.
      if (!call.empty()) {
        ++calls;
        EXPECT_NE(Definition::FindHandler(call), nullptr) << call;
      }
      // Asked for fields with a call as well, because a command's options are fields of its own
      // record.
      if (field.type().kind() == pathaccess::Kind::Record) pending.push_back(&field.type());
    }
  }
  // The subcommands make nine (template 1, html 3, translate 5), and help and version complete the
  // eleven. The count also catches a walk that finds no calls, where the check in the loop would
  // never run. A new command with a call has to raise it.
  EXPECT_EQ(calls, 11);
  EXPECT_EQ(Definition::FindHandler(""), nullptr);
}

// Three levels of help: Help() lists the top commands, ContextHelp() on a group lists its
// subcommands with their options, and on a full command it gives the usage line alone.
TEST(DefinitionTest, HelpTexts) {
  auto settings = parse({});
  EXPECT_EQ(settings->Help(),
            "Usage:[command] [arguments]\n\nCommand: help\n\nCommand: template\n\nCommand: html\n\n"
            "Command: translate\n\nCommand: version\n");

  EXPECT_EQ(parse({"template", "prepare", "-i", "a"})->ContextHelp(),
            "Usage: prog template prepare [arguments]\n");
  // Short and long names get an entry each. The description goes on a line of its own, except for
  // a one-letter flag without a value: "-t" has it after a tab on the same line. A default is
  // shown for the data file only; empty texts and false are left out.
  EXPECT_EQ(parse({"template"})->ContextHelp(),
            "Usage: prog template [command] [arguments]\n"
            "\n"
            "Command: prepare\n"
            "\n"
            "Options:\n"
            "  -d string\n    \tName of the main data file (default \"data.yaml\")\n"
            "  -data-file string\n    \tName of the main data file (default \"data.yaml\")\n"
            "  -i string\n    \tDirectory with html files to prepare\n"
            "  -input string\n    \tDirectory with html files to prepare\n"
            "  -o string\n    \tDirectory to save prepared html files\n"
            "  -output string\n    \tDirectory to save prepared html files\n"
            "  -t\tKeep the directory tree of the input pages\n"
            "  -tree\n    \tKeep the directory tree of the input pages\n");
  // With several subcommands, an empty line separates the blocks and none follows the last.
  EXPECT_EQ(parse({"html"})->ContextHelp(),
            "Usage: prog html [command] [arguments]\n"
            "\n"
            "Command: generate\n"
            "\n"
            "Options:\n"
            "  -d string\n    \tDirectory with data files\n"
            "  -data-files string\n    \tDirectory with data files\n"
            "  -i string\n    \tDirectory with prepared html files\n"
            "  -input string\n    \tDirectory with prepared html files\n"
            "  -o string\n    \tDirectory to save generated template files\n"
            "  -output string\n    \tDirectory to save generated template files\n"
            "\n"
            "Command: sync\n"
            "\n"
            "Options:\n"
            "  -s string\n    \tSpecification file\n"
            "  -specification string\n    \tSpecification file\n"
            "\n"
            "Command: cut\n"
            "\n"
            "Options:\n"
            "  -s string\n    \tSpecification file\n"
            "  -specification string\n    \tSpecification file\n");
}

// The hint offers the words that could come next: the top commands when no word was given, the
// subcommands of html after "html". It is read after Execute, which here finds nothing to run.
TEST(DefinitionTest, HintsOfTheCommandTree) {
  auto none = parse({});
  none->Execute();
  EXPECT_EQ(none->GetHint(), "Did you mean: help, template, html, translate, version?");
  auto html = parse({"html"});
  html->Execute();
  EXPECT_EQ(html->GetHint(), "Did you mean: generate, sync, cut?");
  // The same two lines that the command line test expects after the version line for "html" alone.
  EXPECT_EQ(errorsOf(*html), "missing command\nmissing function html\n");
  EXPECT_FALSE(html->WasExecuted());
}

}  // namespace
}  // namespace zarn::command

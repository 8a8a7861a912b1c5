/*
 * Drives the parser from definition to dispatch over one scratch record and checks what a caller
 * can observe: stored values, leftover words, output text, handler calls, hints and error lines.
 * The table tests send each row through `parse`, which builds a fresh parser and parses the words
 * without running a handler; the dispatch rows then call Execute. Handlers write into a list that
 * copies of Scratch share, so a test sees calls made on the parser's own copy. Definition errors
 * are tried apart, with a holder that pairs one C++ record with differing attribute texts.
 */
#include "libraries/commandline/settings.h"

#include <gtest/gtest.h>

#include <sstream>

#include "libraries/utilities/pathaccess/pathaccess.h"

namespace zarn::commandline {
namespace {

using pathaccess::Member;
using pathaccess::RecordType;
using pathaccess::Type;

// ---- A scratch command tree --------------------------------------------------

struct RunCommand {
  std::string Input;
  bool Verbose = false;
  pathaccess::Int Count = 0;
  // Eight bits wide, so the tests can reach a range limit (-128 fits, 128 does not) far below that
  // of Count.
  std::int8_t Level = 0;
  double Ratio = 0;
  StringFlags Tags;
  // Has a `short` name but is not a StringFlags, so no option is registered and no definition
  // error arises; `-z a` then fails as an undefined option.
  std::vector<std::string> Others;

  static const Type& ModelType() {
    // The static keeps one type object for the whole run. Input alone has two option names and a
    // `map` attribute, so it serves both the "last one given wins" rows and the mapping test.
    static const RecordType type = RecordType::Declare<RunCommand>(
        "RunCommand", {Member<&RunCommand::Input>(
                           "Input", R"(short:"i" long:"input" map:"in" description:"Input directory")"),
                       Member<&RunCommand::Verbose>("Verbose", R"(short:"v" description:"verbose")"),
                       Member<&RunCommand::Count>("Count", R"(short:"n" description:"count")"),
                       Member<&RunCommand::Level>("Level", R"(short:"l" description:"level")"),
                       Member<&RunCommand::Ratio>("Ratio", R"(short:"r" description:"ratio")"),
                       Member<&RunCommand::Tags>("Tags", R"(short:"t" description:"tag")"),
                       Member<&RunCommand::Others>("Others", R"(short:"z" description:"not an option")")});
    return type;
  }
};

// Used at three places (Group.Sub, Group.Other and Parent.Child), so a value must be stored by its
// member path; the record type alone would not tell them apart.
struct SubCommand {
  std::string Spec;
  static const Type& ModelType() {
    static const RecordType type = RecordType::Declare<SubCommand>(
        "SubCommand",
        {Member<&SubCommand::Spec>("Spec", R"(short:"s" long:"spec" description:"Spec file")")});
    return type;
  }
};

struct GroupCommand {
  SubCommand Sub;
  SubCommand Other;
  static const Type& ModelType() {
    // Sub names a handler and Other does not, which gives dispatch one command that runs and one
    // that ends in "missing function other".
    static const RecordType type = RecordType::Declare<GroupCommand>(
        "GroupCommand", {Member<&GroupCommand::Sub>("Sub", R"(command:"sub" call:"RunSub")"),
                         Member<&GroupCommand::Other>("Other", R"(command:"other")")});
    return type;
  }
};

// Its only command has no handler, while the member of Scratch that holds this record does have
// one.
struct ParentCommand {
  SubCommand Child;
  static const Type& ModelType() {
    static const RecordType type = RecordType::Declare<ParentCommand>(
        "ParentCommand", {Member<&ParentCommand::Child>("Child", R"(command:"child")")});
    return type;
  }
};

struct Scratch {
  RunCommand Run;
  GroupCommand Group;
  ParentCommand Parent;
  // Carries no command or option; the `ignore` attribute keeps it from being reported as a member
  // with an empty tag.
  std::string Note;
  // Not part of the model: what the handlers saw.
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();

  // Runs on the copy inside the parser, so Run.Input is the parsed text. The entry still reaches
  // the test because copying Scratch copies the shared pointer and not the list.
  void RunRun(Settings&) { calls->push_back("run " + Run.Input); }
  void RunSub(Settings&) { calls->push_back("sub " + Group.Sub.Spec); }
  void RunParent(Settings& settings) {
    calls->push_back("parent");
    // Records errors from inside a handler, where the lock is held; they must land after the
    // "missing command" entry that dispatch made before the call.
    settings.AddError(Error("first")).AddError(Error("second"));
  }

  static Handler<Scratch> FindHandler(std::string_view name) {
    static constexpr struct {
      std::string_view name;
      Handler<Scratch> handler;
    } kHandlers[] = {
        {"RunRun", &Scratch::RunRun}, {"RunSub", &Scratch::RunSub}, {"RunParent", &Scratch::RunParent}};
    for (const auto& entry : kHandlers) {
      if (entry.name == name) return entry.handler;
    }
    // Tells the parser that the name is unknown; TypedDefinition::Call turns the null pointer into
    // false.
    return nullptr;
  }

  static const Type& ModelType() {
    static const RecordType type = RecordType::Declare<Scratch>(
        "Scratch", {Member<&Scratch::Run>("Run", R"(command:"run" call:"RunRun" description:"Run it")"),
                    Member<&Scratch::Group>("Group", R"(command:"group")"),
                    Member<&Scratch::Parent>("Parent", R"(command:"parent" call:"RunParent")"),
                    Member<&Scratch::Note>("Note", R"(ignore:"true")")});
    return type;
  }
};

std::string joinErrors(const Settings& settings) {
  std::string out;
  for (const Error& error : settings.Errors()) out += error.message + "\n";
  return out;
}

// Returns the parser before Execute, so callers see parsing results alone. The definition is taken
// by value: the caller's fields stay as they were, and only the `calls` list is shared.
std::unique_ptr<Settings> parse(std::vector<std::string> words, Scratch definition = {}) {
  auto settings = New("prog", std::move(definition));
  settings->Parse(words);
  return settings;
}

// ---- Option parsing and assignment -------------------------------------------

TEST(SettingsTest, OptionWordsAreParsedAndStored) {
  // The numeric rows pin prefixes and limits: 0x10 reads as 16, 010 as octal 8, -0b11 as -3 and
  // +0o17 as 15. 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, so it
  // is refused. A text option takes the next word even when that looks like an option (`-i -o`
  // stores "-o"), whereas a boolean takes a value only after `=`, so `-v x` stores true and leaves
  // x over.
  const struct {
    std::vector<std::string> words;
    const char* path;      // read back from the parsed definition
    const char* expected;  // its text form, or the error lines
  } cases[] = {
      {{"run", "-i", "a"}, "Run.Input", "a"},
      {{"run", "--input=a"}, "Run.Input", "a"},
      {{"run", "-i", "-o"}, "Run.Input", "-o"},
      {{"run", "-i", "a", "--input", "b"}, "Run.Input", "b"},
      {{"run", "--input", "b", "-i", "a"}, "Run.Input", "b"},
      {{"run", "-i", "a", "-i", "c"}, "Run.Input", "c"},
      {{"run", "-i=x=y"}, "Run.Input", "x=y"},
      {{"run", "--", "-i", "a"}, "Run.Input", ""},
      {{"run", "word", "-i", "a"}, "Run.Input", ""},
      {{"run", "-v"}, "Run.Verbose", "true"},
      {{"run", "-v=false"}, "Run.Verbose", "false"},
      {{"run", "-v", "x"}, "Run.Verbose", "true"},
      {{"run", "-n", "0x10"}, "Run.Count", "16"},
      {{"run", "-n", "010"}, "Run.Count", "8"},
      {{"run", "-n=-0b11"}, "Run.Count", "-3"},
      {{"run", "-n", "+0o17"}, "Run.Count", "15"},
      {{"run", "-l", "-128"}, "Run.Level", "-128"},
      {{"run", "-r", "2.5"}, "Run.Ratio", "2.5"},
      {{"run", "-t", "a", "-t", "b"}, "Run.Tags", "[a b]"},
      {{"run", "-z", "a"}, "Run.Others", "error: flag provided but not defined: -z\n"},
      {{"run", "-v=yes"}, "Run.Verbose", "error: invalid boolean value \"yes\" for -v: parse error\n"},
      {{"run", "-n", "abc"}, "Run.Count", "error: invalid value \"abc\" for flag -n: parse error\n"},
      {{"run", "-n", "9223372036854775808"},
       "Run.Count",
       "error: invalid value \"9223372036854775808\" for flag -n: value out of range\n"},
      {{"run", "-l", "128"}, "Run.Level", "error: invalid value \"128\" for flag -l: value out of range\n"},
      {{"run", "-r", "1e999"},
       "Run.Ratio",
       "error: invalid value \"1e999\" for flag -r: value out of range\n"},
      {{"run", "-x"}, "Run.Input", "error: flag provided but not defined: -x\n"},
      {{"run", "-i"}, "Run.Input", "error: flag needs an argument: -i\n"},
      {{"run", "---x"}, "Run.Input", "error: bad flag syntax: ---x\n"},
      {{"run", "-=x"}, "Run.Input", "error: bad flag syntax: -=x\n"},
      {{"run", "--=x"}, "Run.Input", "error: bad flag syntax: --=x\n"},
      {{"run", "-h"}, "Run.Input", "error: flag: help requested\n"},
      {{"run", "--help"}, "Run.Input", "error: flag: help requested\n"},
      {{"-i", "a", "run"}, "Run.Input", "error: flag provided but not defined: -i\n"},
      // An option of a child given before the child's word.
      {{"group", "-s", "f", "sub"}, "Group.Sub.Spec", "error: flag provided but not defined: -s\n"},
      {{"group", "sub", "-s", "f"}, "Group.Sub.Spec", "f"},
  };
  for (const auto& c : cases) {
    std::string words;
    for (const auto& word : c.words) words += word + " ";
    SCOPED_TRACE(words);
    auto settings = parse(c.words);
    // Rows that expect an error begin with "error: ". If such a row parses without one, it falls
    // through to the value check and fails there; an unexpected error likewise cannot match a
    // plain value.
    if (settings->HasErrors()) {
      EXPECT_EQ("error: " + joinErrors(*settings), c.expected);
      continue;
    }
    Scratch values = settings->GetValues<Scratch>();
    Scratch* reference = &values;
    // Reads by the same kind of dotted member path that the tree gives its commands, so one table
    // can check fields of different types as text.
    auto read = pathaccess::GetValue(pathaccess::ValueOf(reference), c.path);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(pathaccess::TextForm(*read), c.expected);
  }
}

TEST(SettingsTest, LeftoverWordsAndDefaults) {
  // Option parsing ends at the first word that is not an option, so "rest" keeps the later "-v"
  // from being read and both words are left over.
  auto settings = parse({"run", "-i", "a", "rest", "-v"});
  EXPECT_EQ(settings->Args(), (std::vector<std::string>{"rest", "-v"}));
  EXPECT_FALSE(settings->GetValues<Scratch>().Run.Verbose);

  // A lone "-" is an ordinary word and stays in the list, while "--" ends the options and is
  // itself dropped.
  EXPECT_EQ(parse({"run", "-", "x"})->Args(), (std::vector<std::string>{"-", "x"}));
  EXPECT_EQ(parse({"run", "--", "-v"})->Args(), (std::vector<std::string>{"-v"}));

  // A field's value when the parser is created is the option's default; the
  // items given are added after a list's preset items.
  Scratch preset;
  preset.Run.Input = "preset";
  preset.Run.Tags = {"p"};
  // `-i` is not given, so Input must keep its preset; `-t a` must add to the preset list and not
  // replace it.
  auto kept = parse({"run", "-t", "a"}, preset);
  EXPECT_EQ(kept->GetValues<Scratch>().Run.Input, "preset");
  EXPECT_EQ(kept->GetValues<Scratch>().Run.Tags, (StringFlags{"p", "a"}));
}

TEST(SettingsTest, HelpRequestWritesUsageIntoTheOutput) {
  auto settings = parse({"run", "-h"});
  EXPECT_TRUE(settings->HelpRequested());
  // "Usage of run:" and its newline are 14 characters; the option listing after them is left
  // unchecked here.
  EXPECT_EQ(settings->Output().substr(0, 14), "Usage of run:\n");

  auto failed = parse({"group", "sub", "-x"});
  EXPECT_FALSE(failed->HelpRequested());
  // The error line comes first, then the listing of the command that failed, `sub`, and not that
  // of `group` or the root. Both names of Spec are listed as options of their own.
  EXPECT_EQ(failed->Output(),
            "flag provided but not defined: -x\nUsage of sub:\n"
            "  -s string\n    \tSpec file\n  -spec string\n    \tSpec file\n");
  std::ostringstream out;
  failed->PrintFlagOutput(out);
  EXPECT_EQ(out.str(), failed->Output() + "\n");
}

// ---- Dispatch -------------------------------------------------------------------

struct DispatchCase {
  std::vector<std::string> words;
  // Error lines expected after Execute, each ended by a newline.
  const char* errors;
  // Handler entries in call order, each followed by a comma, so a second call would show.
  const char* calls;
  bool executed;
  // Lists the command words of the level where the search stopped; empty when no command was
  // missing.
  const char* hint;
};

TEST(SettingsTest, DispatchRunsTheDeepestHandler) {
  // Dispatch starts at the deepest command given and falls back outward when it has no handler.
  // For `group other` this records "missing function other", then "missing function group", and
  // nothing for the root. For `parent` the child is missing, yet RunParent runs and the call
  // counts as executed.
  const DispatchCase cases[] = {
      {{"run", "-i", "in"}, "", "run in,", true, ""},
      {{}, "missing command\n", "", false, "Did you mean: run, group, parent?"},
      {{"nope"}, "missing command\n", "", false, "Did you mean: run, group, parent?"},
      {{"group"}, "missing command\nmissing function group\n", "", false, "Did you mean: sub, other?"},
      {{"group", "nope"},
       "missing command\nmissing function group\n",
       "",
       false,
       "Did you mean: sub, other?"},
      {{"group", "sub", "-s", "f", "extra"}, "", "sub f,", true, ""},
      {{"group", "other"}, "missing function other\nmissing function group\n", "", false, ""},
      // A command with a handler of its own runs it when its child is missing.
      {{"parent"}, "missing command\nfirst\nsecond\n", "parent,", true, "Did you mean: child?"},
  };
  for (const auto& c : cases) {
    std::string words;
    for (const auto& word : c.words) words += word + " ";
    SCOPED_TRACE(words);
    Scratch definition;
    // Keeps hold of the shared list before the definition is copied into the parser.
    auto calls = definition.calls;
    auto settings = parse(c.words, definition);
    // In these rows a missing or unknown command is no parsing error; it is recorded only by
    // Execute.
    EXPECT_EQ(joinErrors(*settings), "");
    settings->Execute();
    EXPECT_EQ(joinErrors(*settings), c.errors);
    std::string seen;
    for (const auto& call : *calls) seen += call + ",";
    EXPECT_EQ(seen, c.calls);
    // Takes the lock, so it is asked after Execute has returned and not from a handler.
    EXPECT_EQ(settings->WasExecuted(), c.executed);
    EXPECT_EQ(settings->GetHint(), c.hint);
    // The flag must agree with the error list: "missing command", when recorded, is the first
    // entry in these rows.
    EXPECT_EQ(settings->MissingCommand(), std::string_view(c.errors).starts_with("missing command"));
  }
}

TEST(SettingsTest, LifecycleRules) {
  Scratch definition;
  auto calls = definition.calls;
  auto settings = New("prog", definition);
  // Execute without a Parse before it records an error instead of running anything.
  settings->Execute();
  EXPECT_EQ(joinErrors(*settings), "flag set not parsed\n");
  // Once an entry is recorded, Parse and Execute do nothing.
  settings->Parse(std::vector<std::string>{"run"}).Execute();
  EXPECT_EQ(joinErrors(*settings), "flag set not parsed\n");
  EXPECT_TRUE(calls->empty());

  // Clearing the list makes the same parser usable again. The handler runs once for each Execute,
  // so two calls leave two entries.
  settings->ResetErrors().Parse(std::vector<std::string>{"run"}).Execute().Execute();
  EXPECT_EQ(calls->size(), 2U);

  // A hint set before dispatch stands.
  auto hinted = parse({});
  // Without the preset hint, these empty words would yield "Did you mean: run, group, parent?".
  hinted->SetHint("mine").Execute();
  EXPECT_EQ(hinted->GetHint(), "mine");
  EXPECT_TRUE(hinted->HasHint());
}

// Meets both demands of SetMappedObject: it derives from Copyable and has a model type of kind
// Record. An empty member list is enough, since the mapping arrives through Copy.
struct Receiver : Copyable {
  Mapping received;
  void Copy(const Mapping& mapping) override { received = mapping; }
  static const Type& ModelType() {
    static const RecordType type = RecordType::Declare<Receiver>("Receiver", {});
    return type;
  }
};

TEST(SettingsTest, MappedObjectReceivesTheMapping) {
  Receiver receiver;
  auto settings = New("prog", Scratch{});
  // The receiver is filled during Parse; no Execute is needed. It must be set first for this chain
  // to reach it.
  settings->SetMappedObject(&receiver).Parse(std::vector<std::string>{"run", "--input", "x"});
  EXPECT_EQ(joinErrors(*settings), "");
  // The key is the text of the `map` attribute, "in", and neither the option name "input" nor the
  // member name "Input".
  EXPECT_EQ(receiver.received, (Mapping{{"in", "x"}}));
  EXPECT_EQ(settings->GetMap(), (Mapping{{"in", "x"}}));

  // An object instead of a pointer, and then a null pointer of the right type, are each refused
  // with an entry of their own.
  settings->SetMappedObject(receiver);
  Receiver* none = nullptr;
  settings->SetMappedObject(none);
  EXPECT_EQ(joinErrors(*settings),
            "shadow must be a pointer to a struct\nshadow must be a pointer to a struct\n");
  EXPECT_TRUE(settings->Errors()[0].Is(kShadowMustBePointerError));
}

// ---- Definition errors ----------------------------------------------------------

// The errors recorded while building a tree over a record of type R declared
// with `fields`.
template <class R>
std::string definitionErrors(std::vector<pathaccess::Field> fields) {
  // Stands in for TypedDefinition, whose type is fixed by D, so that each call can declare R with
  // other attributes.
  struct Holder : DefinitionHolder {
    // Needs its namespace: the method RecordType below hides the type's short name inside this
    // class.
    pathaccess::RecordType type_;
    // Must be a real object, because building the tree reads the members' current values as
    // defaults.
    R value_;
    explicit Holder(std::vector<pathaccess::Field> declared)
        : type_(pathaccess::RecordType::Declare<R>("Broken", std::move(declared))) {}
    const Type& RecordType() const override { return type_; }
    pathaccess::Value Record() override { return pathaccess::Value(type_, &value_, true); }
    // Empty, since building the tree asks only for Record.
    pathaccess::Value Reference() override { return {}; }
    bool Call(std::string_view, Settings&) override { return false; }
  };
  Settings settings("prog", std::make_unique<Holder>(std::move(fields)));
  const std::string recorded = joinErrors(settings);
  // With an error recorded, both calls must add nothing. Definitions expected to be accepted pass
  // the same check: a root without commands does not report "missing command" for the word x.
  settings.Parse(std::vector<std::string>{"x"}).Execute();
  EXPECT_EQ(joinErrors(settings), recorded) << "a definition error is reported alone";
  return recorded;
}

// Offers one member for each case: a text, a record, a kind that cannot be an option, and a list
// that is not a StringFlags. It has no ModelType because the test supplies the members.
struct Broken {
  std::string Text;
  RunCommand Record;
  std::map<std::string, std::string> Table;
  std::vector<std::string> List;
};

TEST(SettingsTest, DefinitionErrorsStopEverything) {
  using F = std::vector<pathaccess::Field>;
  // The attributes are listed in key order, so `command` precedes `short` although it is written
  // second.
  EXPECT_EQ(definitionErrors<Broken>(F{Member<&Broken::Text>("Text", R"(short:"t" command:"t")")}),
            "ambiguous tag for field Text: command = t, short = t, \n");
  EXPECT_EQ(definitionErrors<Broken>(F{Member<&Broken::Text>("Text", R"(description:"x")")}),
            "tag Text is empty\n");
  // An empty name counts as absent, which leaves the member with no usable attribute.
  EXPECT_EQ(definitionErrors<Broken>(F{Member<&Broken::Text>("Text", R"(short:"")")}), "tag Text is empty\n");
  // Whatever non-empty text `ignore` has is enough; it need not be "true".
  EXPECT_EQ(definitionErrors<Broken>(F{Member<&Broken::Text>("Text", R"(ignore:"yes")")}), "");
  EXPECT_EQ(definitionErrors<Broken>(F{Member<&Broken::Text>("Text", R"(command:"t")")}),
            "type string is not supported\n");
  EXPECT_EQ(definitionErrors<Broken>(F{Member<&Broken::Record>("Record", R"(short:"r")")}),
            "type RunCommand is not supported\n");
  EXPECT_EQ(definitionErrors<Broken>(F{Member<&Broken::Table>("Table", R"(short:"m")")}),
            "type map[string]string is not supported\n");
  // Accepted without an error, although no option comes of it.
  EXPECT_EQ(definitionErrors<Broken>(F{Member<&Broken::List>("List", R"(short:"l")")}), "");
  // Each problem is recorded and the walk goes on with the next member.
  EXPECT_EQ(definitionErrors<Broken>(F{Member<&Broken::Text>("Text", R"(short:"a" long:"a")"),
                                       Member<&Broken::List>("List", R"(description:"d")"),
                                       Member<&Broken::Text>("Other", R"(short:"-b")")}),
            "prog flag redefined: a\ntag List is empty\nflag \"-b\" begins with -\n");

  // The root itself is not a record, so the constructor stops before it creates a command tree.
  auto notRecord = New("prog", std::string("x"));
  EXPECT_EQ(joinErrors(*notRecord), "type string is not supported\n");
  notRecord->Execute();
  EXPECT_EQ(joinErrors(*notRecord), "type string is not supported\n");
  // Without a tree there is no command to parse or run.
  notRecord->ResetErrors().Parse(std::vector<std::string>{});
  EXPECT_EQ(joinErrors(*notRecord), "missing command\n");
  notRecord->ResetErrors().Execute();
  EXPECT_EQ(joinErrors(*notRecord), "missing command\n");
  EXPECT_EQ(notRecord->Help(), "");
}

}  // namespace
}  // namespace zarn::commandline

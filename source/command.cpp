/*
 * Connects the command line to the functions that do the work. Each ModelType describes a command
 * as a record whose member tags carry option names, help text and, for a runnable command, the
 * name of its handler. FindHandler turns such a name into a member function of Definition through
 * kHandlers. The handler then reads the options from its own branch of the Definition, calls the
 * worker function and passes failures to the settings, as it has no return value.
 */
#include "source/command.h"

#include <iostream>
#include <vector>

#include "source/html/cut.h"
#include "source/html/generate.h"
#include "source/html/sync.h"
#include "source/release/release.h"
#include "source/template/prepare.h"
#include "source/translate/translate.h"

namespace zarn::command {

using pathaccess::Member;
using pathaccess::RecordType;
using pathaccess::Type;

namespace {

// Hands over the errors in the order they were collected. They are moved out, so the caller's
// vector still has its size but its elements should not be read again.
void addErrors(commandline::Settings& settings, std::vector<Error>& errors) {
  for (Error& error : errors) settings.AddError(std::move(error));
}

// Adds nothing on success. The status is const, so its error is not moved from.
void addError(commandline::Settings& settings, const Status& status) {
  if (!status) settings.AddError(status.error());
}

// Pairs a name as written in a call tag with the member function it stands for. The name is a
// view, which is fine for the string literals below as they live for the whole run.
struct HandlerEntry {
  std::string_view name;
  commandline::Handler<Definition> handler;
};

// Each name must equal the call value in a member tag below, letter for letter. The compiler does
// not compare the two, so a handler that is renamed or added needs both places changed; a name
// absent here makes FindHandler return null.
constexpr HandlerEntry kHandlers[] = {
    {"PrintHelp", &Definition::PrintHelp},
    {"PrintVersion", &Definition::PrintVersion},
    {"PrepareTemplate", &Definition::PrepareTemplate},
    {"GenerateHTML", &Definition::GenerateHTML},
    {"SyncHTML", &Definition::SyncHTML},
    {"CutHTML", &Definition::CutHTML},
    {"ExtractTranslations", &Definition::ExtractTranslations},
    {"UpdateTranslations", &Definition::UpdateTranslations},
    {"ApplyTranslations", &Definition::ApplyTranslations},
    {"PrintTranslationStatus", &Definition::PrintTranslationStatus},
    {"ImportTranslations", &Definition::ImportTranslations},
};

}  // namespace

const Type& HelpCommand::ModelType() {
  // A function-local static is built on the first call and kept until the program ends, so the
  // returned reference stays valid and later calls give the same object. The other ModelType
  // functions work the same way. The empty list means this command has no options.
  static const RecordType type = RecordType::Declare<HelpCommand>("HelpCommand", {});
  return type;
}

const Type& VersionCommand::ModelType() {
  static const RecordType type = RecordType::Declare<VersionCommand>("VersionCommand", {});
  return type;
}

const Type& PrepareCommand::ModelType() {
  // Each member pairs a field with its name and a tag of key:"value" parts. The raw string form
  // keeps the quotes inside the tag readable. The default for DataFile is set a second time in
  // NewDefinition, so the two values must be changed together.
  static const RecordType type = RecordType::Declare<PrepareCommand>(
      "PrepareCommand",
      {Member<&PrepareCommand::Input>(
           "Input",
           R"(short:"i" long:"input" description:"Directory with html files to prepare" required:"true")"),
       Member<&PrepareCommand::Output>(
           "Output",
           R"(short:"o" long:"output" description:"Directory to save prepared html files" required:"true")"),
       Member<&PrepareCommand::DataFile>(
           "DataFile",
           R"(short:"d" long:"data-file" description:"Name of the main data file" default:"data.yaml")"),
       Member<&PrepareCommand::Tree>(
           "Tree", R"(short:"t" long:"tree" description:"Keep the directory tree of the input pages")")});
  return type;
}

const Type& TemplateCommand::ModelType() {
  // A member tagged with command instead of short and long names is a subcommand, and its call
  // value selects the handler from kHandlers.
  static const RecordType type = RecordType::Declare<TemplateCommand>(
      "TemplateCommand",
      {Member<&TemplateCommand::Prepare>(
          "Prepare",
          R"(command:"prepare" call:"PrepareTemplate" description:"Prepare content from a file")")});
  return type;
}

const Type& GenerateCommand::ModelType() {
  // All three directories are marked required, so unlike the prepare command there is no default
  // to keep in step elsewhere.
  static const RecordType type = RecordType::Declare<GenerateCommand>(
      "GenerateCommand",
      {Member<&GenerateCommand::Input>(
           "Input",
           R"(short:"i" long:"input" description:"Directory with prepared html files" required:"true")"),
       Member<&GenerateCommand::Output>(
           "Output",
           R"(short:"o" long:"output" description:"Directory to save generated template files" required:"true")"),
       Member<&GenerateCommand::DataFiles>(
           "DataFiles",
           R"(short:"d" long:"data-files" description:"Directory with data files" required:"true")")});
  return type;
}

const Type& SpecificationCommand::ModelType() {
  // One record type serves both html sync and html cut, so a change to this option shows up in
  // both commands.
  static const RecordType type = RecordType::Declare<SpecificationCommand>(
      "SpecificationCommand",
      {Member<&SpecificationCommand::Specification>(
          "Specification",
          R"(short:"s" long:"specification" description:"Specification file" required:"true")")});
  return type;
}

const Type& HtmlCommand::ModelType() {
  // Sync and Cut have the same type and differ only in their tags: the call value decides which
  // handler runs, and each handler reads its own field.
  static const RecordType type = RecordType::Declare<HtmlCommand>(
      "HtmlCommand",
      {Member<&HtmlCommand::Generate>(
           "Generate",
           R"(command:"generate" call:"GenerateHTML" description:"Generate html files from a file")"),
       Member<&HtmlCommand::Sync>("Sync", R"(command:"sync" call:"SyncHTML" description:"Sync html")"),
       Member<&HtmlCommand::Cut>("Cut", R"(command:"cut" call:"CutHTML" description:"Cut html")")});
  return type;
}

const Type& ExtractCommand::ModelType() {
  // Neither option is marked required or given a default, here or in the other translate commands.
  // Their handlers pass the fields on as they are, so an option left out arrives as an empty
  // string.
  static const RecordType type = RecordType::Declare<ExtractCommand>(
      "ExtractCommand", {Member<&ExtractCommand::DataFile>(
                             "DataFile", R"(short:"d" long:"data-file" description:"Source data file")"),
                         Member<&ExtractCommand::Output>(
                             "Output", R"(short:"o" long:"output" description:"PO template to write")")});
  return type;
}

const Type& UpdateCommand::ModelType() {
  // Languages is a single text field. The comma-separated list is passed to translate::Update
  // without being split here.
  static const RecordType type = RecordType::Declare<UpdateCommand>(
      "UpdateCommand",
      {Member<&UpdateCommand::Template>("Template", R"(short:"t" long:"template" description:"PO template")"),
       Member<&UpdateCommand::PoDirectory>(
           "PoDirectory", R"(short:"p" long:"po-directory" description:"Directory with PO files")"),
       Member<&UpdateCommand::Languages>(
           "Languages", R"(short:"l" long:"languages" description:"Comma-separated languages to add")")});
  return type;
}

const Type& ApplyCommand::ModelType() {
  // Minimum is declared as text, not as a number, and its handler forwards it without parsing or
  // checking the range.
  static const RecordType type = RecordType::Declare<ApplyCommand>(
      "ApplyCommand",
      {Member<&ApplyCommand::DataFile>("DataFile",
                                       R"(short:"d" long:"data-file" description:"Source data file")"),
       Member<&ApplyCommand::PoDirectory>(
           "PoDirectory", R"(short:"p" long:"po-directory" description:"Directory with PO files")"),
       Member<&ApplyCommand::Output>(
           "Output", R"(short:"o" long:"output" description:"Directory to save a data file per language")"),
       Member<&ApplyCommand::Minimum>(
           "Minimum",
           R"(short:"m" long:"minimum" description:"Least percent of translated texts for a page")")});
  return type;
}

const Type& StatusCommand::ModelType() {
  // Verbose is the only bool among these options; the other two are strings.
  static const RecordType type = RecordType::Declare<StatusCommand>(
      "StatusCommand",
      {Member<&StatusCommand::DataFile>("DataFile",
                                        R"(short:"d" long:"data-file" description:"Source data file")"),
       Member<&StatusCommand::PoDirectory>(
           "PoDirectory", R"(short:"p" long:"po-directory" description:"Directory with PO files")"),
       Member<&StatusCommand::Verbose>("Verbose",
                                       R"(short:"v" long:"verbose" description:"A row per page too")")});
  return type;
}

const Type& ImportCommand::ModelType() {
  // Takes two data files, the source and its translated counterpart. Both are plain strings, so
  // the tags are what tells them apart for the user.
  static const RecordType type = RecordType::Declare<ImportCommand>(
      "ImportCommand",
      {Member<&ImportCommand::DataFile>("DataFile",
                                        R"(short:"d" long:"data-file" description:"Source data file")"),
       Member<&ImportCommand::Translated>(
           "Translated", R"(short:"t" long:"translated" description:"Data file translated by hand")"),
       Member<&ImportCommand::Output>("Output", R"(short:"o" long:"output" description:"PO file to write")"),
       Member<&ImportCommand::Language>(
           "Language", R"(short:"l" long:"language" description:"Language of the translation")")});
  return type;
}

const Type& TranslateCommand::ModelType() {
  // The five subcommands share no options: each has its own record, even where names such as
  // DataFile repeat, and a handler must read from the record of its own command.
  static const RecordType type = RecordType::Declare<TranslateCommand>(
      "TranslateCommand",
      {Member<&TranslateCommand::Extract>(
           "Extract", R"(command:"extract" call:"ExtractTranslations" description:"Extract a PO template")"),
       Member<&TranslateCommand::Update>(
           "Update", R"(command:"update" call:"UpdateTranslations" description:"Update PO files")"),
       Member<&TranslateCommand::Apply>(
           "Apply",
           R"(command:"apply" call:"ApplyTranslations" description:"Write a data file per language")"),
       Member<&TranslateCommand::Status>(
           "Status",
           R"(command:"status" call:"PrintTranslationStatus" description:"Show translation counts")"),
       Member<&TranslateCommand::Import>(
           "Import",
           R"(command:"import" call:"ImportTranslations" description:"Import a translated data file")")});
  return type;
}

const Type& Definition::ModelType() {
  // The order here is the order in the help. Template, HTML and Translate are groups: they have no
  // call value and therefore no handler of their own, and the work hangs on their subcommands.
  static const RecordType type = RecordType::Declare<Definition>(
      "Definition",
      {Member<&Definition::Help>("Help",
                                 R"(command:"help" call:"PrintHelp" description:"Prints this help message")"),
       Member<&Definition::Template>("Template", R"(command:"template" description:"Template commands")"),
       Member<&Definition::HTML>("HTML", R"(command:"html" description:"HTML related commands")"),
       Member<&Definition::Translate>("Translate",
                                      R"(command:"translate" description:"Translation commands")"),
       Member<&Definition::Version>(
           "Version", R"(command:"version" call:"PrintVersion" description:"Prints the version")")});
  return type;
}

// Compares names exactly, with case, in a linear scan that is cheap for so short a table. The
// result is null for an unknown name, so a caller must test it before invoking it.
commandline::Handler<Definition> Definition::FindHandler(std::string_view name) {
  for (const HandlerEntry& entry : kHandlers) {
    if (entry.name == name) return entry.handler;
  }
  return nullptr;
}

void Definition::PrintHelp(commandline::Settings& settings) { std::cout << settings.Help() << '\n'; }

// The settings are not needed, but the parameter stays because all handlers must have the same
// signature to fit in kHandlers.
void Definition::PrintVersion(commandline::Settings& /*settings*/) {
  const release::ReleaseStruct release = release::Current();
  std::cout << release.Mnemonic << ' ' << release.Version << " (" << release.BuildDate << ")\n";
}

void Definition::PrepareTemplate(commandline::Settings& settings) {
  // The worker fills a list instead of returning one status, so a single run can report several
  // errors.
  std::vector<Error> errors;
  // The options are given by position. The first three are all strings, so swapping two of them
  // would still compile.
  prepare::PrepareTemplate(
      {Template.Prepare.Input, Template.Prepare.Output, Template.Prepare.DataFile, Template.Prepare.Tree},
      errors);
  addErrors(settings, errors);
}

void Definition::GenerateHTML(commandline::Settings& settings) {
  std::vector<Error> errors;
  // Three strings by position again: input, output, data files.
  generate::GenerateHTML({HTML.Generate.Input, HTML.Generate.Output, HTML.Generate.DataFiles}, errors);
  addErrors(settings, errors);
}

void Definition::SyncHTML(commandline::Settings& settings) {
  addError(settings, fragments::SyncHtml(HTML.Sync.Specification));
}

// CutHtml returns a single status, so one run adds at most one error. It replaces the snippet
// files only when all snippets could be cut, so a snippet that fails to cut leaves the old files
// in place.
void Definition::CutHTML(commandline::Settings& settings) {
  addError(settings, fragments::CutHtml(HTML.Cut.Specification));
}

void Definition::ExtractTranslations(commandline::Settings& settings) {
  addError(settings, translate::Extract({Translate.Extract.DataFile, Translate.Extract.Output}));
}

void Definition::UpdateTranslations(commandline::Settings& settings) {
  // The positional order is template, directory, languages, matching the order of the fields in
  // UpdateCommand.
  addError(settings, translate::Update({Translate.Update.Template, Translate.Update.PoDirectory,
                                        Translate.Update.Languages}));
}

void Definition::ApplyTranslations(commandline::Settings& settings) {
  // All four values are strings, Minimum included, so the compiler would not notice a changed
  // order.
  addError(settings, translate::Apply({Translate.Apply.DataFile, Translate.Apply.PoDirectory,
                                       Translate.Apply.Output, Translate.Apply.Minimum}));
}

// The table arrives as finished text or as an error. On failure the handler returns before
// printing, so standard output gets no partial table; on success the text is written as it is,
// with no line break added.
void Definition::PrintTranslationStatus(commandline::Settings& settings) {
  auto table = translate::StatusTable(
      {Translate.Status.DataFile, Translate.Status.PoDirectory, Translate.Status.Verbose});
  if (!table) {
    settings.AddError(std::move(table.error()));
    return;
  }
  std::cout << *table;
}

void Definition::ImportTranslations(commandline::Settings& settings) {
  // The source data file comes before the translated one; both are strings, so exchanging them
  // would compile and swap their roles.
  addError(settings, translate::Import({Translate.Import.DataFile, Translate.Import.Translated,
                                        Translate.Import.Output, Translate.Import.Language}));
}

Definition NewDefinition() {
  Definition definition;
  // Repeats the default from the DataFile tag of PrepareCommand, so the field holds a usable name
  // even before any option is read.
  definition.Template.Prepare.DataFile = "data.yaml";
  return definition;
}

}  // namespace zarn::command

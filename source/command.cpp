#include "source/command.h"

#include <iostream>
#include <vector>

#include "source/html/cut.h"
#include "source/html/generate.h"
#include "source/html/sync.h"
#include "source/release/release.h"
#include "source/template/prepare.h"

namespace zarn::command {

using pathaccess::Member;
using pathaccess::RecordType;
using pathaccess::Type;

namespace {

void addErrors(commandline::Settings& settings, std::vector<Error>& errors) {
  for (Error& error : errors) settings.AddError(std::move(error));
}

void addError(commandline::Settings& settings, const Status& status) {
  if (!status) settings.AddError(status.error());
}

struct HandlerEntry {
  std::string_view name;
  commandline::Handler<Definition> handler;
};

constexpr HandlerEntry kHandlers[] = {
    {"PrintHelp", &Definition::PrintHelp},
    {"PrintVersion", &Definition::PrintVersion},
    {"PrepareTemplate", &Definition::PrepareTemplate},
    {"GenerateHTML", &Definition::GenerateHTML},
    {"SyncHTML", &Definition::SyncHTML},
    {"CutHTML", &Definition::CutHTML},
};

}  // namespace

const Type& HelpCommand::ModelType() {
  static const RecordType type = RecordType::Declare<HelpCommand>("HelpCommand", {});
  return type;
}

const Type& VersionCommand::ModelType() {
  static const RecordType type = RecordType::Declare<VersionCommand>("VersionCommand", {});
  return type;
}

const Type& PrepareCommand::ModelType() {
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
  static const RecordType type = RecordType::Declare<TemplateCommand>(
      "TemplateCommand",
      {Member<&TemplateCommand::Prepare>(
          "Prepare",
          R"(command:"prepare" call:"PrepareTemplate" description:"Prepare content from a file")")});
  return type;
}

const Type& GenerateCommand::ModelType() {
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
  static const RecordType type = RecordType::Declare<SpecificationCommand>(
      "SpecificationCommand",
      {Member<&SpecificationCommand::Specification>(
          "Specification",
          R"(short:"s" long:"specification" description:"Specification file" required:"true")")});
  return type;
}

const Type& HtmlCommand::ModelType() {
  static const RecordType type = RecordType::Declare<HtmlCommand>(
      "HtmlCommand",
      {Member<&HtmlCommand::Generate>(
           "Generate",
           R"(command:"generate" call:"GenerateHTML" description:"Generate html files from a file")"),
       Member<&HtmlCommand::Sync>("Sync", R"(command:"sync" call:"SyncHTML" description:"Sync html")"),
       Member<&HtmlCommand::Cut>("Cut", R"(command:"cut" call:"CutHTML" description:"Cut html")")});
  return type;
}

const Type& Definition::ModelType() {
  static const RecordType type = RecordType::Declare<Definition>(
      "Definition",
      {Member<&Definition::Help>("Help",
                                 R"(command:"help" call:"PrintHelp" description:"Prints this help message")"),
       Member<&Definition::Template>("Template", R"(command:"template" description:"Template commands")"),
       Member<&Definition::HTML>("HTML", R"(command:"html" description:"HTML related commands")"),
       Member<&Definition::Version>(
           "Version", R"(command:"version" call:"PrintVersion" description:"Prints the version")")});
  return type;
}

commandline::Handler<Definition> Definition::FindHandler(std::string_view name) {
  for (const HandlerEntry& entry : kHandlers) {
    if (entry.name == name) return entry.handler;
  }
  return nullptr;
}

void Definition::PrintHelp(commandline::Settings& settings) { std::cout << settings.Help() << '\n'; }

void Definition::PrintVersion(commandline::Settings& /*settings*/) {
  const release::ReleaseStruct release = release::Current();
  std::cout << release.Mnemonic << ' ' << release.Version << " (" << release.BuildDate << ")\n";
}

void Definition::PrepareTemplate(commandline::Settings& settings) {
  std::vector<Error> errors;
  prepare::PrepareTemplate(
      {Template.Prepare.Input, Template.Prepare.Output, Template.Prepare.DataFile, Template.Prepare.Tree},
      errors);
  addErrors(settings, errors);
}

void Definition::GenerateHTML(commandline::Settings& settings) {
  std::vector<Error> errors;
  generate::GenerateHTML({HTML.Generate.Input, HTML.Generate.Output, HTML.Generate.DataFiles}, errors);
  addErrors(settings, errors);
}

void Definition::SyncHTML(commandline::Settings& settings) {
  addError(settings, fragments::SyncHtml(HTML.Sync.Specification));
}

void Definition::CutHTML(commandline::Settings& settings) {
  addError(settings, fragments::CutHtml(HTML.Cut.Specification));
}

Definition NewDefinition() {
  Definition definition;
  definition.Template.Prepare.DataFile = "data.yaml";
  return definition;
}

}  // namespace zarn::command

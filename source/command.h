// The command definition of zarn: the command tree as one record (members
// in help and lookup order) and the handlers the parser runs.
#pragma once

#include <string>
#include <string_view>

#include "libraries/commandline/settings.h"
#include "libraries/utilities/pathaccess/model.h"

namespace zarn::command {

// Has no options, but still needs a type of its own so that the definition can hold it as a member
// with a tag.
struct HelpCommand {
  static const pathaccess::Type& ModelType();
};

struct VersionCommand {
  static const pathaccess::Type& ModelType();
};

// The strings start empty by themselves; Tree needs its initializer, because a plain bool would
// otherwise have no defined value.
struct PrepareCommand {
  std::string Input;
  std::string Output;
  std::string DataFile;
  bool Tree = false;
  static const pathaccess::Type& ModelType();
};

struct TemplateCommand {
  PrepareCommand Prepare;
  static const pathaccess::Type& ModelType();
};

struct GenerateCommand {
  std::string Input;
  std::string Output;
  std::string DataFiles;
  static const pathaccess::Type& ModelType();
};

// Used for both Sync and Cut in HtmlCommand, which hold separate values of it.
struct SpecificationCommand {
  std::string Specification;
  static const pathaccess::Type& ModelType();
};

struct HtmlCommand {
  GenerateCommand Generate;
  SpecificationCommand Sync;
  SpecificationCommand Cut;
  static const pathaccess::Type& ModelType();
};

struct ExtractCommand {
  std::string DataFile;
  std::string Output;
  static const pathaccess::Type& ModelType();
};

struct UpdateCommand {
  std::string Template;
  std::string PoDirectory;
  // Several languages in one string, separated by commas.
  std::string Languages;
  static const pathaccess::Type& ModelType();
};

struct ApplyCommand {
  std::string DataFile;
  std::string PoDirectory;
  std::string Output;
  // A percentage kept as text and handed on unparsed.
  std::string Minimum;
  static const pathaccess::Type& ModelType();
};

struct StatusCommand {
  std::string DataFile;
  std::string PoDirectory;
  // Off unless set; asks for a row per page as well.
  bool Verbose = false;
  static const pathaccess::Type& ModelType();
};

struct ImportCommand {
  std::string DataFile;
  std::string Translated;
  std::string Output;
  std::string Language;
  static const pathaccess::Type& ModelType();
};

// Groups the translation commands; it has no option of its own.
struct TranslateCommand {
  ExtractCommand Extract;
  UpdateCommand Update;
  ApplyCommand Apply;
  StatusCommand Status;
  ImportCommand Import;
  static const pathaccess::Type& ModelType();
};

// Root of the command tree and the object the handlers run on. The commands are nested by value,
// so one Definition owns all option values and can be returned whole from NewDefinition.
struct Definition {
  HelpCommand Help;
  TemplateCommand Template;
  HtmlCommand HTML;
  TranslateCommand Translate;
  VersionCommand Version;

  // Handlers; failures are appended to the error list of `settings`.
  void PrintHelp(commandline::Settings& settings);
  void PrintVersion(commandline::Settings& settings);
  // This and GenerateHTML can add several errors in one run; the handlers after them add at most
  // one.
  void PrepareTemplate(commandline::Settings& settings);
  void GenerateHTML(commandline::Settings& settings);
  void SyncHTML(commandline::Settings& settings);
  void CutHTML(commandline::Settings& settings);
  void ExtractTranslations(commandline::Settings& settings);
  void UpdateTranslations(commandline::Settings& settings);
  void ApplyTranslations(commandline::Settings& settings);
  void PrintTranslationStatus(commandline::Settings& settings);
  void ImportTranslations(commandline::Settings& settings);

  // Static, because the lookup depends only on the name. Gives null when no handler has that name.
  static commandline::Handler<Definition> FindHandler(std::string_view name);
  static const pathaccess::Type& ModelType();
};

// The definition a run starts with: Template.Prepare.DataFile is
// "data.yaml", every other field empty.
Definition NewDefinition();

}  // namespace zarn::command

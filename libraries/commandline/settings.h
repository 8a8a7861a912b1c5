// A declarative command-line parser. The caller declares its command line as
// one record of the value model (the definition): members whose attribute
// text has `command` become command words, members with `short`/`long`
// become options of the command whose record holds them. The parser builds a
// tree of command nodes, parses the words level by level, writes option
// values into its copy of the definition by member path, and runs the handler
// (`call`) of the deepest command given. It never prints unless asked and
// never ends the process: every problem becomes an entry of its error list.
#pragma once

#include <cassert>
#include <concepts>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "libraries/commandline/string-flags.h"
#include "libraries/utilities/error/error.h"
#include "libraries/utilities/pathaccess/model.h"

namespace zarn::commandline {

// Error kinds of the parser's own entries (see Settings::Errors). The first
// three are fixed entries with fixed messages:
//   kMissingCommandError      "missing command"
//   kNotParsedError           "flag set not parsed"
//   kShadowMustBePointerError "shadow must be a pointer to a struct"
inline constexpr std::string_view kMissingCommandError = "MissingCommandError";
inline constexpr std::string_view kNotParsedError = "NotParsedError";
inline constexpr std::string_view kShadowMustBePointerError = "ShadowMustBePointerError";
inline constexpr std::string_view kAmbiguousTagError = "AmbiguousTagError";
inline constexpr std::string_view kMissingTagError = "MissingTagError";
inline constexpr std::string_view kUnsupportedReflectKindError = "UnsupportedReflectKindError";
inline constexpr std::string_view kUnsupportedFlagTypeError = "UnsupportedFlagTypeError";
inline constexpr std::string_view kMissingFlagSetError = "MissingFlagSetError";
inline constexpr std::string_view kUnknownFlagError = "UnknownFlagError";
inline constexpr std::string_view kMissingFunctionError = "MissingFunctionError";

// Texts recorded under `map` attributes: map attribute -> option text.
using Mapping = std::map<std::string, std::string>;

// A receiver of the mapping, set with Settings::SetMappedObject.
class Copyable {
 public:
  virtual ~Copyable() = default;
  virtual void Copy(const Mapping& mapping) = 0;
};

class Settings;

// A handler: an operation of the definition record taking the Settings. A
// definition offers `static Handler<D> FindHandler(std::string_view name)`
// (nullptr for an unknown name).
template <class D>
using Handler = void (D::*)(Settings&);

// The definition record as the parser holds it.
class DefinitionHolder {
 public:
  virtual ~DefinitionHolder() = default;
  virtual const pathaccess::Type& RecordType() const = 0;
  // The record itself (settable), and a reference to it.
  virtual pathaccess::Value Record() = 0;
  virtual pathaccess::Value Reference() = 0;
  // Runs the handler named `handler`; false when the definition has none.
  virtual bool Call(std::string_view handler, Settings& settings) = 0;
};

template <class D>
class TypedDefinition final : public DefinitionHolder {
 public:
  explicit TypedDefinition(D value) : value_(std::move(value)) {}
  TypedDefinition(const TypedDefinition&) = delete;
  TypedDefinition& operator=(const TypedDefinition&) = delete;

  const pathaccess::Type& RecordType() const override { return pathaccess::TypeOf<D>(); }
  pathaccess::Value Record() override { return pathaccess::Value(pathaccess::TypeOf<D>(), &value_, true); }
  pathaccess::Value Reference() override {
    return pathaccess::Value(pathaccess::TypeOf<D*>(), &self_, false);
  }
  bool Call(std::string_view handler, Settings& settings) override {
    if constexpr (requires {
                    { D::FindHandler(handler) } -> std::convertible_to<Handler<D>>;
                  }) {
      const Handler<D> found = D::FindHandler(handler);
      if (found == nullptr) return false;
      (value_.*found)(settings);
      return true;
    } else {
      return false;
    }
  }
  const D& value() const { return value_; }

 private:
  D value_;
  D* self_ = &value_;
};

struct Command;

class Settings {
 public:
  // Builds the command tree over `definition` (use New). Definition errors
  // are recorded; Parse and Execute then do nothing.
  Settings(std::string name, std::unique_ptr<DefinitionHolder> definition);
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // Parses `words` (the arguments without the program name).
  Settings& Parse(std::span<const std::string> words);
  // Parse with argv[1] to argv[argc - 1].
  Settings& ParseOsArgs(int argc, const char* const* argv);
  // Runs the handler of the deepest command given, at most once per call.
  // A handler runs with the lock held: it must not call WasExecuted,
  // MissingCommand, HelpRequested or Execute.
  Settings& Execute();

  // These three take the lock.
  bool WasExecuted();
  bool MissingCommand();
  bool HelpRequested();

  // The error list, in the order recorded.
  const std::vector<Error>& Errors() const { return errors_; }
  bool HasErrors() const { return !errors_.empty(); }
  Settings& AddError(Error error);
  Settings& ResetErrors();

  // The general help of the command tree, and the help of the deepest
  // command given. Built fresh on each call.
  std::string Help() const;
  std::string ContextHelp() const;

  const std::string& GetHint() const { return hint_; }
  bool HasHint() const { return !hint_.empty(); }
  Settings& SetHint(std::string hint);

  // A copy of the definition with the values parsed into it. D must be the
  // type handed to New.
  template <class D>
  D GetValues() const {
    auto* typed = dynamic_cast<const TypedDefinition<D>*>(definitions_.get());
    assert(typed != nullptr && "GetValues with a type other than the definition's");
    return typed != nullptr ? typed->value() : D();
  }

  // The words left after the options of the deepest command given.
  const std::vector<std::string>& Args() const { return args_; }
  const Mapping& GetMap() const { return mapping_; }

  // Sets the receiver of the mapping: it must be a pointer to a record of
  // the value model that is Copyable; anything else records
  // "shadow must be a pointer to a struct".
  template <class T>
  Settings& SetMappedObject(T&& proxy) {
    using P = std::remove_cvref_t<T>;
    if constexpr (std::is_pointer_v<P>) {
      using Target = std::remove_cv_t<std::remove_pointer_t<P>>;
      if constexpr (std::is_base_of_v<Copyable, Target> && requires { Target::ModelType(); }) {
        if (proxy != nullptr && Target::ModelType().kind() == pathaccess::Kind::Record) {
          proxy_ = proxy;
          return *this;
        }
      }
    }
    return AddError(Error("shadow must be a pointer to a struct", kShadowMustBePointerError));
  }

  // The text the option sets wrote (error lines, usage listings).
  const std::string& Output() const { return flagOutput_; }
  // Replaces that text by the root option set's listing and returns it.
  std::string GetDefaults();
  // Both write the collected option-set text and a newline to `out`.
  void PrintFlagOutput(std::ostream& out) const;
  void GetFlagOutput(std::ostream& out) const;

 private:
  void build(const std::string& name);
  void assignValues(const Command& node);
  void descend(Command& node, const std::vector<std::string>& words);
  bool dispatch();
  bool callHandler(const std::string& name);

  std::mutex mu_;
  std::unique_ptr<DefinitionHolder> definitions_;
  std::unique_ptr<Command> command_;
  std::vector<Error> errors_;
  std::string flagOutput_;
  std::vector<std::string> args_;
  Mapping mapping_;
  Copyable* proxy_ = nullptr;
  bool wasExecuted_ = false;
  std::string hint_;
};

// Creates the parser for the program `name` (as invoked) over `definition`,
// whose current field values are the options' defaults.
template <class D>
std::unique_ptr<Settings> New(std::string name, D definition) {
  return std::make_unique<Settings>(std::move(name),
                                    std::make_unique<TypedDefinition<D>>(std::move(definition)));
}

}  // namespace zarn::commandline

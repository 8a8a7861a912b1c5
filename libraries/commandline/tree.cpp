// Building the command tree from the definition record.
#include <string>
#include <vector>

#include "libraries/commandline/command-node.h"
#include "libraries/commandline/settings.h"
#include "libraries/commandline/tag-map.h"

namespace zarn::commandline {

namespace {

using pathaccess::Field;
using pathaccess::Kind;
using pathaccess::Value;

// The message is the same for both error kinds, so the caller's `kind` alone tells a record or
// command mismatch from a type that has no option form.
Error unsupported(std::string_view kind, const pathaccess::Type& type) {
  return Error("type " + type.Name() + " is not supported", kind);
}

std::string ambiguousMessage(std::string_view member, const TagMap& tags) {
  std::string message = "ambiguous tag for field " + std::string(member) + ": ";
  for (const auto& [key, value] : tags) message += key + " = " + value + ", ";
  return message;
}

// Bit width for the range check of a numeric option: an Int8 member gives 8, so 128 is refused.
// The default covers the remaining integer and float kinds; initFlags asks for no others.
int widthOf(Kind kind) {
  switch (kind) {
    case Kind::Int8:
      return 8;
    case Kind::Int16:
      return 16;
    case Kind::Int32:
    case Kind::Float32:
      return 32;
    default:
      return 64;
  }
}

// Registers the option names of one member under its current value.
void initFlags(FlagSet& flags, const Value& value, const TagMap& tags, std::vector<Error>& errors) {
  const pathaccess::Type& type = value.type();
  const Kind kind = type.kind();
  const std::string usage(TagValue(tags, "description"));
  // Short name first, which decides which of two equal names is registered and which is refused.
  std::vector<std::string> names;
  for (std::string_view key : {"short", "long"}) {
    if (std::string_view name = TagValue(tags, key); !name.empty()) names.emplace_back(name);
  }
  // Tested before the general kind check so that a record is reported as a wrong kind of member
  // and not as a wrong option type.
  if (kind == Kind::Record) {
    errors.push_back(unsupported(kUnsupportedReflectKindError, type));
    return;
  }
  const bool number = pathaccess::IsSignedKind(kind) || pathaccess::IsFloatKind(kind);
  const bool list = kind == Kind::List;
  if (kind != Kind::Bool && kind != Kind::Text && !number && !list) {
    errors.push_back(unsupported(kUnsupportedFlagTypeError, type));
    return;
  }
  if (list && &type != &StringFlags::ModelType()) return;  // other lists are not options
  // Each name is registered separately with the same default. With short "a" and long "a" the
  // first stays and the second adds a "flag redefined" error.
  for (std::string& name : names) {
    Status added = Ok();
    if (kind == Kind::Bool) {
      added = flags.AddBool(std::move(name), type.GetBool(value.address()), usage);
    } else if (pathaccess::IsSignedKind(kind)) {
      added = flags.AddInt(std::move(name), type.GetInt(value.address()), widthOf(kind), usage);
    } else if (pathaccess::IsFloatKind(kind)) {
      added = flags.AddFloat(std::move(name), type.GetFloat(value.address()), widthOf(kind), usage);
    } else if (kind == Kind::Text) {
      added = flags.AddText(std::move(name), std::string(type.GetText(value.address())), usage);
    } else {
      // Only a StringFlags gets here, which makes the cast valid. Its default is passed as joined
      // text: items p and q become "p,q".
      added =
          flags.AddList(std::move(name), static_cast<const StringFlags*>(value.address())->String(), usage);
    }
    if (!added) errors.push_back(added.error());
  }
}

}  // namespace

Settings::Settings(std::string name, std::unique_ptr<DefinitionHolder> definition)
    : definitions_(std::move(definition)) {
  // Goes through the member because the parameter has already been moved from.
  const pathaccess::Type& type = definitions_->RecordType();
  if (type.kind() != Kind::Record) {
    errors_.push_back(unsupported(kUnsupportedReflectKindError, type));
    // Leaves `command_` null; the recorded error keeps Parse and Execute from acting.
    return;
  }
  build(name);
}

// Defined here and not in the header, where Command is only declared: destroying the unique_ptr
// needs the complete type.
Settings::~Settings() = default;

// Members are read in declaration order, each command's record right after
// its member (an explicit stack instead of recursion).
void Settings::build(const std::string& name) {
  command_ = std::make_unique<Command>();
  command_->name = name;
  // Every option set of the tree is given the same `flagOutput_`, so their error lines and
  // listings collect in one text.
  command_->flagSet = std::make_unique<FlagSet>(name, flagOutput_);

  struct Frame {
    Command* node;
    Value record;
    // Index of the member to read next; a parent resumes here once the record of its child is
    // finished.
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({command_.get(), definitions_->Record()});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const auto fields = frame.record.type().Fields();
    if (frame.next >= fields.size()) {
      stack.pop_back();
      continue;
    }
    // Advanced before the member is examined, so that the `continue` after an error moves on to
    // the next member instead of repeating this one.
    const Field& field = fields[frame.next++];
    Command& node = *frame.node;
    // Refers to the member inside the parser's own record, so defaults are read in place, and it
    // inherits whether the record may be set.
    const Value value(field.type(), field.access(frame.record.address()), frame.record.settable());
    const TagMap tags = GetTagMap(field.tag);
    const std::string_view shortName = TagValue(tags, "short");
    const std::string_view longName = TagValue(tags, "long");
    const std::string_view word = TagValue(tags, "command");

    if (!shortName.empty() || !longName.empty()) {
      // Nothing of an ambiguous member is registered, neither option nor command, and its record
      // is not entered.
      if (!word.empty()) {
        errors_.push_back(Error(ambiguousMessage(field.name, tags), kAmbiguousTagError));
        continue;
      }
      if (std::string_view map = TagValue(tags, "map"); !map.empty()) {
        // Keyed by member name, as in Input -> in, so it does not matter which of the option's
        // names is used.
        node.proxyMapping.insert_or_assign(std::string(field.name), std::string(map));
      }
      // Both names lead to the same member: "i" and "input" each map to "Input".
      if (!shortName.empty())
        node.tagMapping.insert_or_assign(std::string(shortName), std::string(field.name));
      if (!longName.empty()) node.tagMapping.insert_or_assign(std::string(longName), std::string(field.name));
      initFlags(*node.flagSet, value, tags, errors_);
    } else if (!word.empty()) {
      if (value.kind() != Kind::Record) {
        errors_.push_back(unsupported(kUnsupportedReflectKindError, value.type()));
        continue;
      }
      auto child = std::make_unique<Command>();
      child->name = std::string(word);
      child->functionName = std::string(TagValue(tags, "call"));
      // The parent's path plus this member's name: Sub inside Group gets {"Group", "Sub"}, while
      // the words typed are "group" and "sub". The root's path stays empty.
      child->valuePath = node.valuePath;
      child->valuePath.emplace_back(field.name);
      child->flagSet = std::make_unique<FlagSet>(child->name, flagOutput_);
      // Taken before the move below, which empties `child`; the node itself stays at its address.
      Command* created = child.get();
      node.commands.push_back(std::move(child));
      // Growing the stack may move its frames, which would leave `frame` dangling. The new top is
      // handled next, so the child's members precede the rest of the parent's.
      stack.push_back({created, value});  // `frame` and `node` are not used after this
    } else if (TagValue(tags, "ignore").empty()) {
      errors_.push_back(Error("tag " + std::string(field.name) + " is empty", kMissingTagError));
    }
  }
}

}  // namespace zarn::commandline

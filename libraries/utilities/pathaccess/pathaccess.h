// Reading and writing a value inside nested data by a dotted path such as
// "Template.Prepare.Input" or "text.intro.text". The path is split at every
// "."; a segment is a map key, a record field name (exact) or a list index
// (optional sign, decimal digits). Both operations are stateless.
#pragma once

#include <string>
#include <string_view>

#include "libraries/utilities/error/error.h"
#include "libraries/utilities/pathaccess/model.h"
#include "libraries/utilities/value/data-value.h"

namespace zarn::pathaccess {

// Error kinds and their messages. "path" is the path handed to the call that
// raises the error; a nested step of a call names the path that remains.
//   kInvalidPathError                "invalid path " + path
//   kUnsupportedTypeAtTopOfPathError "unsupported type " + type + " at top of path " + path
//   kUnsupportedTypePathError        "unsupported type " + type + " at path " + path
//   kCannotSetError                  "cannot set " + path
//   kInvalidTypeForPathError         "invalid type for path " + path + ": expected " + type + ", got " + kind
// and the plain errors "key type mismatch" and "value type mismatch".
inline constexpr std::string_view kInvalidPathError = "InvalidPathError";
inline constexpr std::string_view kUnsupportedTypeAtTopOfPathError = "UnsupportedTypeAtTopOfPathError";
inline constexpr std::string_view kUnsupportedTypePathError = "UnsupportedTypePathError";
inline constexpr std::string_view kCannotSetError = "CannotSetError";
inline constexpr std::string_view kInvalidTypeForPathError = "InvalidTypeForPathError";

// GetValue over a DataValue root (the expression language's current value,
// the dataset handle at the start). A found slot yields its content, so an
// entry holding null yields null. Fails only with "invalid path " + path.
// Nothing is copied while walking; the result is a copy of the value found.
Result<DataValue> GetValue(const DataValue& root, std::string_view path);

// Where a lookup inside a DataValue ended: a value of the tree (`value`),
// or a text element of a text list or of a text-valued map (`text`); one of
// the two is set. Both point into the root's data and stay valid while that
// data is unchanged.
struct FoundValue {
  const DataValue* value = nullptr;
  const std::string* text = nullptr;
};

// The walk of GetValue without the copy of its result; the same errors.
Result<FoundValue> FindValue(const DataValue& root, std::string_view path);

// GetValue over a value of the model (the command parser passes a reference
// to its definition). The result is a view into `root`'s data.
Result<Value> GetValue(const Value& root, std::string_view path);

// Replaces the value at `path`. `root` is a reference to the data to change,
// or a map; `newValue` is converted to the target's kind where it can be
// (texts are read as booleans and numbers, anything is written as text into
// a text). A failed call changes nothing.
Status SetValue(const Value& root, std::string_view path, const Value& newValue);

// SetValue over a DataValue: a map root is the map itself, a dataset handle
// a reference to its map, any other root a reference to its content.
// `newValue` presents itself as its content (null as nothing).
Status SetValue(DataValue& root, std::string_view path, const DataValue& newValue);

}  // namespace zarn::pathaccess

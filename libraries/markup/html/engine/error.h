// The engine's own error records. Both turn into ordinary zarn::Error values
// (with the record's name as kind) when the engine appends them to its list.
#pragma once

#include <string>
#include <string_view>

#include "libraries/markup/html/node/node.h"
#include "libraries/utilities/error/error.h"

namespace zarn::engine {

inline constexpr std::string_view kUnsupportedTypeError = "UnsupportedTypeError";
inline constexpr std::string_view kInvalidAttributeError = "InvalidAttributeError";

// A node the operation cannot work on: "Unsupported element type",
// "Node has no parent", "Unsupported iterator type", "Key already exists".
// Its text is the message alone.
struct UnsupportedTypeError {
  std::string Message;
  html::NodeKind NodeType = html::NodeKind::Error;

  std::string Text() const { return Message; }
  operator Error() const {
    return Error(Text(), kUnsupportedTypeError);
  }  // NOLINT(google-explicit-constructor)
};

// A piece of an attributes directive that is no "name expression" pair.
// Its text is "<message>: <attribute>". `Node` is the element concerned; it
// lives as long as its document.
struct InvalidAttributeError {
  std::string Message;
  std::string Attribute;
  const html::HtmlNode* Node = nullptr;

  std::string Text() const { return Message + ": " + Attribute; }
  operator Error() const {
    return Error(Text(), kInvalidAttributeError);
  }  // NOLINT(google-explicit-constructor)
};

}  // namespace zarn::engine

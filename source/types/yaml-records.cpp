/*
 * Turns scalar nodes and lists of them into strings and builds the shape errors that the record
 * templates share. The caller's key travels down as what, so an error deep in a list still names
 * the key it belongs to.
 */
#include "source/types/yaml-records.h"

#include <string>

namespace zarn::types {
namespace {

std::string_view shapeOf(const yaml::Document& document, yaml::NodeId node) {
  switch (document.Kind(node)) {
    case yaml::NodeKind::Scalar:
      return yaml::IsNull(document, node) ? "null" : "a text";
    case yaml::NodeKind::Sequence:
      return "a list";
    case yaml::NodeKind::Mapping:
      return "a mapping";
  }
  // An enum can hold a value outside its named cases, so the function needs a return after the
  // switch.
  return "a node";
}

}  // namespace

Error WrongShape(const yaml::Document& document, yaml::NodeId node, std::string_view what,
                 std::string_view expected) {
  std::string message(what);
  message += " must be ";
  message += expected;
  message += ", not ";
  message += shapeOf(document, node);
  return yaml::ErrorAt(document.MarkOf(node), message);
}

Status ReadText(const yaml::Document& document, yaml::NodeId node, std::string_view what, std::string& out) {
  if (document.Kind(node) != yaml::NodeKind::Scalar) {
    return std::unexpected(WrongShape(document, node, what, "a text"));
  }
  if (yaml::IsNull(document, node)) {
    // Clearing replaces what out held before, so a null also overwrites an earlier text.
    out.clear();
  } else {
    out.assign(document.Value(node));
  }
  return Ok();
}

Status ReadTextList(const yaml::Document& document, yaml::NodeId node, std::string_view what,
                    std::vector<std::string>& out) {
  // Items are added to what out already holds. A null item becomes an empty text, so the positions
  // of the list are kept.
  return ForEachItem(document, node, what, [&](yaml::NodeId item) -> Status {
    out.emplace_back();
    return ReadText(document, item, what, out.back());
  });
}

}  // namespace zarn::types

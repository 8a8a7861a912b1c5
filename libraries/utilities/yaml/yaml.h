// YAML: reading through libyaml's event parser into our own node tree, and
// our own block-style emitter. No other unit includes yaml.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/utilities/error/error.h"
#include "libraries/utilities/value/data-value.h"

namespace zarn::yaml {

// Limits of a parsed document, aliases expanded: nesting depth (the root
// counts as one level) and number of nodes.
inline constexpr std::size_t kMaxDepth = 1000;
inline constexpr std::size_t kMaxNodes = 1000000;

// Position in the input, both counted from 1.
struct Mark {
  std::size_t line = 0;
  std::size_t column = 0;
};

enum class NodeKind : std::uint8_t { Scalar, Sequence, Mapping };
enum class ScalarStyle : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

using NodeId = std::uint32_t;

// A parsed YAML stream of at most one document. Nodes live in flat tables;
// an alias is the id of the node its anchor names, so a node may be the child
// of several parents (never of itself). Mapping keys are scalars, unique by
// their text within a mapping.
class Document {
 public:
  // Whether the stream held no document (empty input, only comments).
  bool Empty() const { return nodes_.empty(); }
  NodeId Root() const { return root_; }

  NodeKind Kind(NodeId node) const { return nodes_[node].kind; }
  ScalarStyle Style(NodeId node) const { return nodes_[node].style; }
  Mark MarkOf(NodeId node) const { return {nodes_[node].line, nodes_[node].column}; }
  // The scalar's text (empty for collections).
  std::string_view Value(NodeId node) const;
  // The tag as resolved by the parser ("tag:yaml.org,2002:int", "!"); empty
  // when the node has none.
  std::string_view Tag(NodeId node) const;
  // Sequence: its items. Mapping: keys and values alternating.
  std::span<const NodeId> Children(NodeId node) const;

 private:
  friend class DocumentBuilder;
  struct Node {
    NodeKind kind = NodeKind::Scalar;
    ScalarStyle style = ScalarStyle::Plain;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    // Scalars: value bytes in text_; collections: children in children_.
    std::uint32_t first = 0;
    std::uint32_t size = 0;
    std::uint32_t tagFirst = 0;
    std::uint32_t tagSize = 0;
  };
  std::vector<Node> nodes_;
  std::vector<NodeId> children_;
  std::string text_;
  NodeId root_ = 0;
};

// Parses `text`: UTF-8, or UTF-16 when it starts with that byte order
// mark. Syntax errors, invalid UTF-8, control characters,
// duplicate mapping keys, non-scalar keys, unknown or recursive aliases, more
// than one document, nesting deeper than kMaxDepth and more than kMaxNodes
// nodes after alias expansion are errors ("yaml: line 3 column 5: ...").
Result<Document> Parse(std::string_view text);

// "yaml: line L column C: " followed by `message`.
Error ErrorAt(Mark mark, std::string_view message);

// Whether the node is a null: a plain scalar "", "~", "null", "Null" or
// "NULL" without tag, or a scalar tagged !!null.
bool IsNull(const Document& document, NodeId node);

// The value of a scalar by the core schema: plain untagged scalars resolve
// to null, booleans (true/True/TRUE, false/...), integers (decimal, 0o octal,
// 0x hexadecimal; beyond 64 bits a float), floats (including .inf, -.inf,
// .nan) or else texts; quoted and block scalars and the tag "!" are texts;
// the tags !!str, !!null, !!bool, !!int and !!float force their type (an
// error when the text does not fit). Other tags are ignored.
Result<DataValue> ResolveScalar(const Document& document, NodeId node);

// The node as a value: scalars by ResolveScalar, mappings as TextMap, or
// as AnyMap when a key does not resolve to a text (keys as their text in
// both), sequences as List.
Result<DataValue> ToValue(const Document& document, NodeId node);

// Block-style YAML writer with a fixed layout: 4 spaces per mapping level,
// sequence items "- " indented 4 deeper than their key, the first entry of a
// collection inside an item on the dash's line and the others aligned under
// it, empty collections as {} and [], no folding, no comments or markers.
// The caller opens and closes collections in order and gives every mapping
// entry as Key then one value; map keys are written in the order given.
class Emitter {
 public:
  // Appends to `out`, which must outlive the emitter.
  explicit Emitter(std::string& out) : out_(out) {}

  void BeginMapping();
  void EndMapping();
  void BeginSequence();
  void EndSequence();
  void Key(std::string_view key);

  // A text: plain where it reads back as the same text, double-quoted when
  // plain would read as another type (including the YAML 1.1 words such as
  // yes or off) or when it holds characters that need escapes, a literal
  // block for a multi-line text that one can hold exactly (strip, clip or
  // keep for none, one or more final line breaks), single-quoted otherwise.
  // Tabs inside a plain text stay plain. Invalid UTF-8 is written as U+FFFD.
  void Text(std::string_view text);
  void Null();
  void Boolean(bool value);
  void Integer(std::int64_t value);
  // Shortest digits that read back as the same double, integral values
  // without a decimal point; .inf, -.inf and .nan.
  void Float(double value);

 private:
  enum class At : std::uint8_t { Start, LineStart, AfterKey, AfterDash };
  struct Frame {
    bool mapping = false;
    std::size_t column = 0;  // column of the keys or dashes
    std::size_t entries = 0;
  };
  void beginValue();
  void writeScalarValue(std::string_view scalar);
  void beginCollection(bool mapping);
  void endCollection(std::string_view empty);

  std::string& out_;
  std::vector<Frame> frames_;
  At at_ = At::Start;
  // Column of the key or dash the pending value belongs to.
  std::size_t ownerColumn_ = 0;
  // Column where a block collection or literal content of the pending value starts.
  std::size_t valueColumn_ = 0;
};

}  // namespace zarn::yaml

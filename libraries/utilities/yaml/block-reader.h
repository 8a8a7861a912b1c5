// A direct reader for the block layout that Emitter writes and the plain
// hand edits of it, without libyaml and without a node tree. It yields, one
// at a time, the events that Parse's reading would give for the same text,
// and declines for good the moment the text leaves the subset it reads
// exactly; the caller then parses the whole text with Parse, errors and all.
//
// The subset: valid UTF-8 of characters libyaml accepts, without carriage
// returns, byte order marks or the Unicode line breaks; lines ending in LF,
// indented by spaces. A root block mapping at column 0, a root {} or no
// content at all. Block mappings, block sequences whose dashes stand deeper
// than their key, mappings that start on a dash's line, {} and [], plain
// scalars on one line (plain ones may hold tabs inside), literal blocks
// (|, |- and |+, with or without an indentation indicator), blank lines and
// whole-line comments. Anything
// else (tags, anchors, aliases, directives, document markers, flow
// collections with entries, folded blocks, scalars over several lines,
// explicit keys, tabs in indentation, in quoted scalars or
// around plain ones, trailing blanks) declines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/utilities/yaml/yaml.h"

namespace zarn::yaml {

enum class EventKind : std::uint8_t { MappingStart, SequenceStart, End, Scalar, StreamEnd, Declined };

struct Event {
  EventKind kind = EventKind::Declined;
  ScalarStyle style = ScalarStyle::Plain;
  // A scalar's decoded text (an empty value is a plain ""). It points into
  // the input or into the reader, and is valid until the next call of Next.
  std::string_view value;
};

class BlockReader {
 public:
  // Reads `text`, which must outlive the reader.
  explicit BlockReader(std::string_view text);

  // The next event. After StreamEnd or Declined every call repeats it. A
  // mapping's events are its keys and values alternating, each key one
  // Scalar; keys are not checked for duplicates.
  Event Next();

 private:
  enum class State : std::uint8_t {
    Start,       // before the root
    Key,         // at a key on the current line
    Item,        // at a sequence item's dash
    Value,       // at a value on the current line
    ValueBelow,  // after "key:" at the end of a line
    LineStart,   // a value is complete; at the start of a line
    Pop,         // closing collections down to popTo_
    Continue,    // at a content line in the column of the innermost collection
    FlowEnd,     // after the opening bracket of {} or []
    Finish,      // the root is closed; only blank lines may follow
    Done,
    Declined,
  };
  struct Frame {
    bool mapping;
    std::uint32_t column;
  };
  enum class Line : std::uint8_t { Content, End, Declined };

  Event decline();
  Event scalar(std::string_view value, ScalarStyle style);
  Line nextContentLine();
  bool push(bool mapping, std::size_t column);
  Event key();
  Event value();
  Event valueBelow();
  Event lineStart();
  std::size_t column() const { return pos_ - lineStart_; }
  // Position after the line break of the line holding `at` (or the end).
  std::size_t nextLine(std::size_t at) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t lineStart_ = 0;
  std::vector<Frame> frames_;
  std::size_t popTo_ = 0;
  State state_ = State::Start;
  bool afterDash_ = false;
  std::string scratch_;
};

// Whether `text` holds only characters that the subset reader takes: valid
// UTF-8 of libyaml's printable characters, tab and line feed, without
// carriage return, NEL, U+2028, U+2029 and the byte order mark.
bool IsSubsetText(std::string_view text);

// Whether a plain scalar with this text resolves to null.
bool IsNullWord(std::string_view text);

// The value of an untagged plain scalar: null, boolean, integer, float or
// text, as ResolveScalar gives it.
DataValue ResolvePlain(std::string_view text);

}  // namespace zarn::yaml

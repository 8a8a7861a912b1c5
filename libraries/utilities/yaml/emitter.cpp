// The block-style emitter. Collections are written lazily: a mapping or
// sequence writes nothing until its first entry, so that an empty one can
// still become {} or [] on its owner's line.
#include <cassert>
#include <cmath>
#include <string>

#include "libraries/utilities/yaml/scalar-style.h"
#include "libraries/utilities/yaml/yaml.h"

namespace zarn::yaml {
namespace {

// A simple key must end within 1024 characters of its start; longer keys
// are written in the explicit "? key" form.
constexpr std::size_t kMaxSimpleKey = 1000;

void indent(std::string& out, std::size_t columns) { out.append(columns, ' '); }

}  // namespace

// Positions the cursor for the next value. In a sequence this writes the
// item's dash; in a mapping the value follows its key.
void Emitter::beginValue() {
  if (frames_.empty() || frames_.back().mapping) {
    assert(frames_.empty() ? at_ == At::Start : at_ == At::AfterKey);
    return;
  }
  Frame& frame = frames_.back();
  switch (at_) {
    case At::LineStart:
      indent(out_, frame.column);
      break;
    case At::AfterKey:
      out_ += '\n';
      indent(out_, frame.column);
      break;
    case At::AfterDash:
    case At::Start:
      break;
  }
  out_ += "- ";
  at_ = At::AfterDash;
  ownerColumn_ = frame.column;
  valueColumn_ = frame.column + 2;
  ++frame.entries;
}

void Emitter::writeScalarValue(std::string_view scalar) {
  beginValue();
  if (at_ == At::AfterKey) out_ += ' ';
  out_ += scalar;
  out_ += '\n';
  at_ = At::LineStart;
}

void Emitter::beginCollection(bool mapping) {
  beginValue();
  const std::size_t column = at_ == At::Start ? 0 : valueColumn_;
  frames_.push_back({mapping, column, 0});
}

void Emitter::endCollection(std::string_view empty) {
  assert(!frames_.empty());
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (frame.entries > 0) return;
  if (at_ == At::AfterKey) out_ += ' ';
  out_ += empty;
  out_ += '\n';
  at_ = At::LineStart;
}

void Emitter::BeginMapping() { beginCollection(true); }
void Emitter::EndMapping() {
  assert(!frames_.empty() && frames_.back().mapping);
  endCollection("{}");
}
void Emitter::BeginSequence() { beginCollection(false); }
void Emitter::EndSequence() {
  assert(!frames_.empty() && !frames_.back().mapping);
  endCollection("[]");
}

void Emitter::Key(std::string_view key) {
  assert(!frames_.empty() && frames_.back().mapping);
  Frame& frame = frames_.back();
  switch (at_) {
    case At::LineStart:
      indent(out_, frame.column);
      break;
    case At::AfterKey:
      out_ += '\n';
      indent(out_, frame.column);
      break;
    case At::AfterDash:
    case At::Start:
      break;
  }
  const std::size_t start = out_.size();
  AppendKeyScalar(out_, key);
  if (out_.size() - start > kMaxSimpleKey) {
    out_.insert(start, "? ");
    out_ += '\n';
    indent(out_, frame.column);
  }
  out_ += ':';
  at_ = At::AfterKey;
  ownerColumn_ = frame.column;
  valueColumn_ = frame.column + 4;
  ++frame.entries;
}

void Emitter::Text(std::string_view text) {
  beginValue();
  const TextStyle style = ChooseTextStyle(text);
  // A text alone at the start has no owner to indent a literal block by;
  // double-quoted, it keeps its line breaks as escapes.
  if (style == TextStyle::Literal && at_ != At::Start) {
    AppendLiteral(out_, text, at_ == At::AfterKey ? std::string_view(" ") : std::string_view(), ownerColumn_,
                  valueColumn_);
  } else {
    if (at_ == At::AfterKey) out_ += ' ';
    AppendFlowScalar(out_, text, style);
  }
  out_ += '\n';
  at_ = At::LineStart;
}

void Emitter::Null() { writeScalarValue("null"); }
void Emitter::Boolean(bool value) { writeScalarValue(value ? "true" : "false"); }
void Emitter::Integer(std::int64_t value) { writeScalarValue(std::to_string(value)); }

void Emitter::Float(double value) {
  if (std::isnan(value)) return writeScalarValue(".nan");
  if (std::isinf(value)) return writeScalarValue(value > 0 ? ".inf" : "-.inf");
  // Its shortest form "-0" would read back as the integer 0.
  if (value == 0 && std::signbit(value)) return writeScalarValue("-0.0");
  writeScalarValue(FormatFloatJson(value));
}

}  // namespace zarn::yaml

// The subset reader's structure: a state machine over lines. Open block
// collections are a stack of (kind, column); a content line's indentation
// says which of them it continues, and any line that does not fit one of
// them exactly (a continuation, an odd indentation) declines.
#include "libraries/utilities/yaml/block-reader.h"

#include <array>
#include <cstring>
#include <limits>

#include "libraries/utilities/yaml/block-scalars.h"

namespace zarn::yaml {
namespace {

// Open collections the subset reader takes, well below Parse's limit.
constexpr std::size_t kMaxSubsetDepth = 256;
// A key must stay clear of libyaml's limit of 1024 characters for a simple key.
constexpr std::size_t kMaxKey = 1000;

constexpr std::array<bool, 256> kIndicators = [] {
  std::array<bool, 256> indicators{};
  for (const char c : std::string_view("-?:,[]{}#&*!|>'\"%@`"))
    indicators[static_cast<unsigned char>(c)] = true;
  return indicators;
}();

// Whether a plain scalar may start at text[at]: not at an indicator, except
// "-", "?" and ":" before a character other than a blank.
bool startsPlain(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (!kIndicators[static_cast<unsigned char>(c)]) return true;
  if (c != '-' && c != '?' && c != ':') return false;
  return at + 1 < text.size() && text[at + 1] != ' ' && text[at + 1] != '\n' && text[at + 1] != '\t';
}

}  // namespace

BlockReader::BlockReader(std::string_view text) : text_(text) {
  if (text.size() >= std::numeric_limits<std::uint32_t>::max() || !IsSubsetText(text)) {
    state_ = State::Declined;
  }
}

Event BlockReader::decline() {
  state_ = State::Declined;
  return {EventKind::Declined, ScalarStyle::Plain, {}};
}

Event BlockReader::scalar(std::string_view value, ScalarStyle style) {
  return {EventKind::Scalar, style, value};
}

std::size_t BlockReader::nextLine(std::size_t at) const {
  const void* found = std::memchr(text_.data() + at, '\n', text_.size() - at);
  return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data()) + 1 : text_.size();
}

// From the start of a line: skips blank and comment lines and stops at the
// first character of the next content line.
BlockReader::Line BlockReader::nextContentLine() {
  const std::size_t n = text_.size();
  while (pos_ < n) {
    const std::size_t start = pos_;
    std::size_t p = start;
    while (p < n && text_[p] == ' ') ++p;
    if (p == n) {
      pos_ = n;
      break;
    }
    const char c = text_[p];
    if (c == '\n') {
      pos_ = p + 1;
      continue;
    }
    if (c == '#') {
      pos_ = nextLine(p);
      continue;
    }
    if (c == '\t') return Line::Declined;
    lineStart_ = start;
    pos_ = p;
    if (p == start && (text_.substr(p, 3) == "---" || text_.substr(p, 3) == "...")) return Line::Declined;
    return Line::Content;
  }
  return Line::End;
}

bool BlockReader::push(bool mapping, std::size_t column) {
  if (frames_.size() >= kMaxSubsetDepth) return false;
  frames_.push_back({mapping, static_cast<std::uint32_t>(column)});
  return true;
}

Event BlockReader::Next() {
  while (true) {
    switch (state_) {
      case State::Start: {
        const Line line = nextContentLine();
        if (line == Line::Declined) return decline();
        if (line == Line::End) {
          state_ = State::Done;
          return {EventKind::StreamEnd, ScalarStyle::Plain, {}};
        }
        if (column() != 0) return decline();
        if (text_.substr(pos_, 2) == "{}") {
          state_ = State::Value;
          afterDash_ = false;
          return value();
        }
        if (!push(true, 0)) return decline();
        state_ = State::Key;
        return {EventKind::MappingStart, ScalarStyle::Plain, {}};
      }
      case State::Key:
        return key();
      case State::Item: {
        if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != ' ') return decline();
        std::size_t p = pos_ + 1;
        while (p < text_.size() && text_[p] == ' ') ++p;
        if (p == text_.size() || text_[p] == '\n') return decline();
        pos_ = p;
        afterDash_ = true;
        state_ = State::Value;
        return value();
      }
      case State::Value:
        return value();
      case State::ValueBelow:
        return valueBelow();
      case State::LineStart: {
        const Event event = lineStart();
        if (state_ == State::Pop || state_ == State::Continue) continue;
        return event;
      }
      case State::Pop:
        if (frames_.size() > popTo_) {
          frames_.pop_back();
          return {EventKind::End, ScalarStyle::Plain, {}};
        }
        state_ = frames_.empty() ? State::Finish : State::Continue;
        continue;
      case State::Continue:
        if (frames_.back().mapping) {
          state_ = State::Key;
          return key();
        }
        if (text_[pos_] != '-') return decline();
        state_ = State::Item;
        continue;
      case State::FlowEnd:
        state_ = frames_.empty() ? State::Finish : State::LineStart;
        return {EventKind::End, ScalarStyle::Plain, {}};
      case State::Finish: {
        const Line line = nextContentLine();
        if (line != Line::End) return decline();
        state_ = State::Done;
        return {EventKind::StreamEnd, ScalarStyle::Plain, {}};
      }
      case State::Done:
        return {EventKind::StreamEnd, ScalarStyle::Plain, {}};
      case State::Declined:
        return {EventKind::Declined, ScalarStyle::Plain, {}};
    }
  }
}

// At a key of the innermost mapping, on the current line.
Event BlockReader::key() {
  const std::size_t start = pos_;
  const char first = text_[start];
  std::string_view key;
  ScalarStyle style = ScalarStyle::Plain;
  std::size_t colon = 0;
  if (first == '"' || first == '\'') {
    style = first == '"' ? ScalarStyle::DoubleQuoted : ScalarStyle::SingleQuoted;
    const bool read = first == '"' ? ReadDoubleQuoted(text_, start, colon, scratch_, key)
                                   : ReadSingleQuoted(text_, start, colon, scratch_, key);
    if (!read || colon >= text_.size() || text_[colon] != ':') return decline();
  } else {
    if (!startsPlain(text_, start)) return decline();
    if (ScanPlain(text_, start, colon) != PlainEnd::Colon || text_[colon - 1] == ' ' ||
        text_[colon - 1] == '\t') {
      return decline();
    }
    key = text_.substr(start, colon - start);
  }
  if (colon - start > kMaxKey) return decline();
  std::size_t p = colon + 1;
  if (p >= text_.size() || text_[p] == '\n') {
    pos_ = p < text_.size() ? p + 1 : p;
    state_ = State::ValueBelow;
    return scalar(key, style);
  }
  if (text_[p] != ' ') return decline();
  while (p < text_.size() && text_[p] == ' ') ++p;
  if (p == text_.size() || text_[p] == '\n' || text_[p] == '\t' || text_[p] == '#') return decline();
  pos_ = p;
  afterDash_ = false;
  state_ = State::Value;
  return scalar(key, style);
}

// At a value on the current line, after "key: " or "- ".
Event BlockReader::value() {
  const std::size_t start = pos_;
  const char first = text_[start];
  std::string_view content;
  if (first == '{' || first == '[') {
    const char close = first == '{' ? '}' : ']';
    if (start + 1 >= text_.size() || text_[start + 1] != close) return decline();
    const std::size_t end = start + 2;
    if (end < text_.size() && text_[end] != '\n') return decline();
    pos_ = end < text_.size() ? end + 1 : end;
    state_ = State::FlowEnd;
    return {first == '{' ? EventKind::MappingStart : EventKind::SequenceStart, ScalarStyle::Plain, {}};
  }
  if (first == '|') {
    if (!ReadLiteral(text_, start, frames_.back().column, pos_, scratch_, content)) return decline();
    state_ = State::LineStart;
    return scalar(content, ScalarStyle::Literal);
  }
  if (first == '-' && afterDash_ && start + 1 < text_.size() && text_[start + 1] == ' ') {
    // "- - item" opens a sequence at the inner dash's column.
    if (!push(false, column())) return decline();
    state_ = State::Item;
    return {EventKind::SequenceStart, ScalarStyle::Plain, {}};
  }
  std::size_t end = 0;
  ScalarStyle style = ScalarStyle::Plain;
  if (first == '"' || first == '\'') {
    style = first == '"' ? ScalarStyle::DoubleQuoted : ScalarStyle::SingleQuoted;
    const bool read = first == '"' ? ReadDoubleQuoted(text_, start, end, scratch_, content)
                                   : ReadSingleQuoted(text_, start, end, scratch_, content);
    if (!read) return decline();
    if (end < text_.size() && text_[end] == ':' && afterDash_) {
      if (!push(true, column())) return decline();
      state_ = State::Key;
      return {EventKind::MappingStart, ScalarStyle::Plain, {}};
    }
    if (end < text_.size() && text_[end] != '\n') return decline();
  } else {
    if (!startsPlain(text_, start)) return decline();
    const PlainEnd plain = ScanPlain(text_, start, end);
    if (plain == PlainEnd::Declined) return decline();
    if (plain == PlainEnd::Colon) {
      // "- key: ..." opens a mapping at the key's column.
      if (!afterDash_ || !push(true, column())) return decline();
      state_ = State::Key;
      return {EventKind::MappingStart, ScalarStyle::Plain, {}};
    }
    content = text_.substr(start, end - start);
  }
  pos_ = end < text_.size() ? end + 1 : end;
  state_ = State::LineStart;
  return scalar(content, style);
}

// After "key:" at the end of a line: a collection on the lines below, or
// an empty value when the next content line is not deeper than the key.
Event BlockReader::valueBelow() {
  const std::size_t owner = frames_.back().column;
  const Line line = nextContentLine();
  if (line == Line::Declined) return decline();
  if (line == Line::End) {
    state_ = State::LineStart;
    return scalar({}, ScalarStyle::Plain);
  }
  if (column() <= owner) {
    // A dash in the key's own column would open a sequence without indentation.
    if (column() == owner && text_[pos_] == '-') return decline();
    pos_ = lineStart_;
    state_ = State::LineStart;
    return scalar({}, ScalarStyle::Plain);
  }
  const bool sequence = text_[pos_] == '-';
  if (!push(!sequence, column())) return decline();
  state_ = sequence ? State::Item : State::Key;
  return {sequence ? EventKind::SequenceStart : EventKind::MappingStart, ScalarStyle::Plain, {}};
}

// A value is complete: the next content line closes collections down to
// the one whose column it stands in, or ends the stream.
Event BlockReader::lineStart() {
  const Line line = nextContentLine();
  if (line == Line::Declined) return decline();
  if (line == Line::End) {
    popTo_ = 0;
    state_ = State::Pop;
    return {};
  }
  const std::size_t col = column();
  std::size_t depth = frames_.size();
  while (depth > 0 && frames_[depth - 1].column > col) --depth;
  if (depth == 0 || frames_[depth - 1].column != col) return decline();
  popTo_ = depth;
  state_ = depth < frames_.size() ? State::Pop : State::Continue;
  return {};
}

}  // namespace zarn::yaml

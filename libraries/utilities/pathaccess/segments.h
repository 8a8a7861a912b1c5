// Path segments and list indexes, shared by the reading and writing walks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zarn::pathaccess {

// Reads the segments of a path in order: "a..b" gives "a", "" and "b"; the
// empty path gives one empty segment.
class SegmentReader {
 public:
  explicit SegmentReader(std::string_view path) : rest_(path) {}

  bool Next(std::string_view& segment) {
    if (done_) return false;
    const std::size_t dot = rest_.find('.');
    if (dot == std::string_view::npos) {
      segment = rest_;
      rest_ = {};
      done_ = true;
    } else {
      segment = rest_.substr(0, dot);
      rest_.remove_prefix(dot + 1);
    }
    return true;
  }
  // Whether the segment Next gives now is the last one.
  bool NextIsLast() const { return !done_ && rest_.find('.') == std::string_view::npos; }
  // The segments not read yet, joined with "." as in the path.
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
  bool done_ = false;
};

// The element index a segment names, if it lies in 0 to length - 1: an
// optional "+" or "-" and decimal digits (leading zeros allowed), within
// the range of a signed 64-bit number.
std::optional<std::size_t> IndexIn(std::string_view segment, std::size_t length);

}  // namespace zarn::pathaccess

/*
 * Reads attribute text from left to right with `at` as the one cursor, storing each pair once it
 * is complete.
 */
#include "libraries/commandline/tag-map.h"

#include "libraries/commandline/quoting.h"

namespace zarn::commandline {

TagMap GetTagMap(std::string_view tag) {
  TagMap tags;
  std::size_t at = 0;
  while (at < tag.size()) {
    while (at < tag.size() && tag[at] == ' ') ++at;
    const std::size_t keyStart = at;
    while (at < tag.size()) {
      const unsigned char c = static_cast<unsigned char>(tag[at]);
      // Compared as an unsigned byte: bytes from 0x80 up would otherwise be negative where char is
      // signed and would end the key.
      if (c <= 0x20 || c == '"' || c == ':' || c == 0x7F) break;
      ++at;
    }
    if (at == keyStart || at + 1 >= tag.size() || tag[at] != ':' || tag[at + 1] != '"') break;
    const std::string_view key = tag.substr(keyStart, at - keyStart);
    const std::size_t valueStart = at + 1;  // the opening quote
    at += 2;
    while (at < tag.size() && tag[at] != '"') {
      // Steps over the escaped character so that \" does not close the value; a final backslash
      // can carry `at` beyond the end.
      if (tag[at] == '\\') ++at;
      ++at;
    }
    if (at >= tag.size()) break;
    auto value = Unquote(tag.substr(valueStart, at + 1 - valueStart));
    if (!value) break;
    tags.insert_or_assign(std::string(key), std::move(*value));
    ++at;
  }
  return tags;
}

std::string_view TagValue(const TagMap& tags, std::string_view key) {
  auto found = tags.find(key);
  return found == tags.end() ? std::string_view() : std::string_view(found->second);
}

}  // namespace zarn::commandline

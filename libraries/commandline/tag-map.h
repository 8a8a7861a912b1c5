// Reading the attribute text of a definition member, for example
// short:"i" long:"input" description:"Directory with html files to prepare".
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace zarn::commandline {

using TagMap = std::map<std::string, std::string, std::less<>>;

// Pairs of a key, a colon and a double-quoted value, separated by blanks.
// Reading stops at the first pair that is not well formed (an empty key, no
// colon and quote after it, no closing quote, an escape that does not
// decode); the pairs read before remain. A later key replaces an earlier.
TagMap GetTagMap(std::string_view tag);

// The value of `key`, empty when absent: an empty value counts as absent.
std::string_view TagValue(const TagMap& tags, std::string_view key);

}  // namespace zarn::commandline

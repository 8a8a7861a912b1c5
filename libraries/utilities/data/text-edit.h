// The text operations behind the string commands that are more than one
// call into the text services. Results that would pass kMaxResultSize fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "libraries/utilities/error/error.h"
#include "libraries/utilities/value/data-value.h"

namespace zarn::data {

// The first character, or every character at the start or after a space
// (32), in upper case. Bytes that are no valid UTF-8 stay as they are.
std::string upperFirst(std::string_view text);
std::string upperWords(std::string_view text);

// & ' < > " as &amp; &#39; &lt; &gt; &#34;.
std::string escapeSpecialChars(std::string_view text);
// Every "<" up to the next ">" removed; a "<" without later ">" is kept.
std::string stripTags(std::string_view text);
// Code points in reverse order; invalid bytes become U+FFFD.
std::string reverseText(std::string_view text);

// The pieces between the separators; an empty separator gives one piece
// per character.
Result<DataValue::TextList> splitText(std::string_view text, std::string_view separator);
// Every occurrence, left to right and without overlaps; an empty search
// text matches at the start and after every character.
Result<std::string> replaceAll(std::string_view text, std::string_view search, std::string_view replacement);
Result<std::string> repeatText(std::string_view text, std::int64_t count);
// `count` repetitions of `pad` on the side "left", "both" (half before,
// the rest after) or any other (after).
Result<std::string> padText(std::string_view text, std::uint64_t count, std::string_view pad,
                            std::string_view side);
// Bytes from `start`; with a length, up to start plus length (cut to the
// text; an end below zero counts from the end).
std::string substring(std::string_view text, std::int64_t start);
std::string substring(std::string_view text, std::int64_t start, std::int64_t length);

}  // namespace zarn::data

// Scalars of the subset that BlockReader reads: the character check of the
// whole text, plain scalars on one line, quoted scalars on one line and
// literal blocks. Internal to the yaml unit. Every function returns false
// (declines) for a form outside the subset; decoded values point into the
// text when they can and into `scratch` otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarn::yaml {

enum class PlainEnd : unsigned char { Line, Colon, Declined };

// Scans a plain scalar from `at` to the end of its line. Line: `end` is the
// line break (or the end of the text) and the scalar has no trailing
// blank. Colon: `end` is the first colon followed by a blank or the line's
// end. Declined: a colon followed by a tab, a " #" comment, or trailing
// blanks. Tabs inside the scalar are part of it.
PlainEnd ScanPlain(std::string_view text, std::size_t at, std::size_t& end);

// A quoted scalar whose opening quote is text[at] and that closes on the
// same line; `end` is the position after the closing quote.
bool ReadSingleQuoted(std::string_view text, std::size_t at, std::size_t& end, std::string& scratch,
                      std::string_view& value);
bool ReadDoubleQuoted(std::string_view text, std::size_t at, std::size_t& end, std::string& scratch,
                      std::string_view& value);

// A literal block whose "|" is text[at], in a collection at `ownerColumn`.
// The header is "|" with at most an indentation digit and a "-" or "+", and ends
// the line. `next` is the start of the first line after the block.
bool ReadLiteral(std::string_view text, std::size_t at, std::size_t ownerColumn, std::size_t& next,
                 std::string& scratch, std::string_view& value);

}  // namespace zarn::yaml

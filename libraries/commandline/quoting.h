// Double-quoted literals with backslash escapes: reading the values of
// attribute texts, and writing values into messages and option tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarn::commandline {

// Decodes `literal`, which starts and ends with a double quote. Escapes:
// \a \b \f \n \r \t \v \\ \", \xHH, \ooo (at most 255), \uHHHH and
// \UHHHHHHHH (Unicode scalar values). A raw newline or any other escape
// fails. Bytes that are not UTF-8 become U+FFFD.
std::optional<std::string> Unquote(std::string_view literal);

// `text` as a double-quoted literal: printable characters as they are,
// \a \b \f \n \r \t \v \\ \" for those, \xHH for other control bytes and
// bytes that are not UTF-8, \uHHHH or \UHHHHHHHH for other characters that
// do not print (separators, format characters, private use).
std::string Quote(std::string_view text);

}  // namespace zarn::commandline

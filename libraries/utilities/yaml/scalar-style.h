// How the emitter writes one scalar: the choice of style and the escapes.
// Internal to the yaml unit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarn::yaml {

// Whether a plain `text` would read as something other than a text under
// the core schema or the YAML 1.1 rules: empty, null words, booleans and
// the 1.1 words (y, n, yes, no, on, off), integers and floats in either
// set's forms, timestamps, and the merge and value keys.
bool ReadsAsNonText(std::string_view text);

// Appends `key` in plain, single- or double-quoted style (never a block).
void AppendKeyScalar(std::string& out, std::string_view key);

// Appends `text` in plain, single- or double-quoted style.
void AppendValueScalar(std::string& out, std::string_view text);

// For a multi-line text that a literal block holds exactly, appends
// `before`, the header "|" (with an indentation indicator when the text
// starts with a blank or a line break, then "-" without final line break,
// none for one, "+" for more) and the lines indented to `contentColumn`
// (empty lines empty), without the line break that ends the last line, and
// returns true. Otherwise (a text of line breaks only, characters that need
// escapes) appends nothing and returns false.
bool AppendLiteral(std::string& out, std::string_view text, std::string_view before, std::size_t ownerColumn,
                   std::size_t contentColumn);

}  // namespace zarn::yaml

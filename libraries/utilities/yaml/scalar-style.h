// How the emitter writes one scalar: the choice of style and the escapes.
// Internal to the yaml unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarn::yaml {

// How the emitter writes a text.
enum class TextStyle : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal };

// The style of `text` as a value, from one look at its characters: plain
// where it reads back as the same text, double-quoted when plain would read
// as another type or when it holds characters that need escapes or invalid
// UTF-8, a literal block for a multi-line text that one holds exactly (not
// a text of line breaks only), single-quoted otherwise.
TextStyle ChooseTextStyle(std::string_view text);

// Whether a plain `text` would read as something other than a text under
// the core schema or the YAML 1.1 rules: empty, null words, booleans and
// the 1.1 words (y, n, yes, no, on, off), integers and floats in either
// set's forms, timestamps, and the merge and value keys.
bool ReadsAsNonText(std::string_view text);

// Appends `text` single-quoted for SingleQuoted, double-quoted otherwise.
void AppendQuoted(std::string& out, std::string_view text, TextStyle style);

// Appends `text` in `style`, double-quoted where that is Literal.
inline void AppendFlowScalar(std::string& out, std::string_view text, TextStyle style) {
  if (style == TextStyle::Plain) {
    out += text;
  } else {
    AppendQuoted(out, text, style);
  }
}

// Appends `key` in plain, single- or double-quoted style (never a block).
void AppendKeyScalar(std::string& out, std::string_view key);

// For a text whose style is Literal, appends `before`, the header "|"
// (with an indentation indicator when the text starts with a blank or a
// line break, then "-" without final line break, none for one, "+" for
// more) and the lines indented to `contentColumn` (empty lines empty),
// without the line break that ends the last line.
void AppendLiteral(std::string& out, std::string_view text, std::string_view before, std::size_t ownerColumn,
                   std::size_t contentColumn);

}  // namespace zarn::yaml

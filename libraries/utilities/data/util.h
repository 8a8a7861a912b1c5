// Helpers shared by the command handlers: arguments, the parsers behind the
// conversions, result limits and messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "libraries/tokenizer/token.h"
#include "libraries/utilities/error/error.h"
#include "libraries/utilities/value/data-value.h"

namespace zarn::data {

// The tokens of one segment: the command token, then one token per argument.
using TokenList = std::span<const tokenizer::Token* const>;

// No command builds a text longer than this; larger results fail instead of
// exhausting memory.
inline constexpr std::size_t kMaxResultSize = std::size_t{256} << 20;

inline std::size_t argCount(TokenList tokens) { return tokens.size() - 1; }
// The command as it was written (the alias used).
inline std::string_view commandText(TokenList tokens) { return tokens[0]->ValueString(); }
// Argument `i` (from 0): its text (the content of a quoted string), its
// integer and its float (0 for words and quoted strings).
std::string argText(TokenList tokens, std::size_t i);
inline std::int64_t argInt(TokenList tokens, std::size_t i) { return tokens[i + 1]->ValueInt(); }
inline double argFloat(TokenList tokens, std::size_t i) { return tokens[i + 1]->ValueFloat(); }

// The comparison result shared by every equals: the second argument's text
// or true when equal, the third argument's text or false otherwise.
DataValue equalsResult(TokenList tokens, bool equal);

// A decimal signed 64-bit integer: optional sign, digits, nothing else.
Result<std::int64_t> parseInteger(std::string_view text);
// A float in decimal notation: optional sign, digits with an optional
// fraction, an optional exponent. No written infinities, NaN or hex forms.
Result<double> parseFloat(std::string_view text);
// 1 t T TRUE true True, 0 f F FALSE false False.
Result<bool> parseBoolean(std::string_view text);

// Whether `base` plus `count` times `unit` bytes stays within the limit.
bool fitsResult(std::size_t base, std::uint64_t count, std::size_t unit);
Error resultTooLarge(std::string_view command);

// The name of a value's kind in messages.
std::string_view kindName(const DataValue& value);

// Wraps `text` at `width` bytes with `breakText`; words at least as long
// as the width stay whole and a width of 0 never breaks.
Result<std::string> wordWrap(std::string_view text, std::uint64_t width, std::string_view breakText);

}  // namespace zarn::data

// Small helpers of the tokenizer: the ready-made escape map and the number
// readings behind the token accessors.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

namespace zarn::tokenizer {

// The ready-made special symbols: n, r, t and backslash stand for LF, CR,
// TAB and backslash. Installed with StringSettings::SetSpecialSymbols.
const std::map<char, char>& DefaultStringEscapes();

// Decimal digits (underscores skipped) as a signed 64-bit value, saturated
// at 9223372036854775807.
std::int64_t ReadDigitsSaturated(std::string_view digits);

// A float literal of the scanner (underscores skipped): its value, infinity
// beyond the range, 0 below it.
double ReadFloatLiteral(std::string_view text);

// Truncation toward zero, saturated at the signed 64-bit range; NaN gives 0.
std::int64_t TruncateToInt64(double value);

inline bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace zarn::tokenizer

// Reading booleans and numbers from text, as path access and the command
// line do it. Errors carry the kind kSyntaxError or kRangeError.
#pragma once

#include <cstdint>
#include <string_view>

#include "libraries/utilities/error/error.h"

namespace zarn::pathaccess {

inline constexpr std::string_view kSyntaxError = "SyntaxError";
inline constexpr std::string_view kRangeError = "RangeError";

// "1", "t", "T", "TRUE", "true", "True" and "0", "f", "F", "FALSE", "false",
// "False"; anything else is "invalid boolean syntax: " + text.
Result<bool> ParseBool(std::string_view text);

enum class IntegerBase {
  Decimal,   // an optional sign and decimal digits
  Prefixed,  // also 0x/0X, 0o/0O, 0b/0B prefixes and a leading 0 for octal
};

// A signed integer of `bits` bits (8 to 64). Errors: "invalid integer syntax: "
// + text, "integer out of range: " + text.
Result<std::int64_t> ParseInt(std::string_view text, IntegerBase base = IntegerBase::Decimal, int bits = 64);

// A decimal floating-point number (optional sign, digits with an optional
// point and exponent), or "inf"/"infinity"/"nan" in any case. With `bits` 32
// the number is rounded to a 32-bit float. Errors: "invalid number syntax: "
// + text, "number out of range: " + text.
Result<double> ParseFloat(std::string_view text, int bits = 64);

}  // namespace zarn::pathaccess

/*
 * Turns text into booleans, signed integers and floating-point numbers by checking the grammar
 * itself. The C library's strtod runs only on a text that isDecimalFloat has accepted, so its
 * hexadecimal floats, leading blanks and trailing characters never get through. Each failure
 * quotes the text exactly as given, sign included, with kSyntaxError for a wrong form or
 * kRangeError for a number that does not fit.
 */
#include "libraries/utilities/pathaccess/convert.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace zarn::pathaccess {

namespace {

constexpr std::string_view kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
constexpr std::string_view kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};

// Letters run on to 35 and other characters give 99, so the one test `digit >= radix` in ParseInt
// rejects both "g" in base 16 and a blank.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Folds only `a`, so `b` must already be lower case.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

std::size_t skipDigits(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  return at;
}

// Whether `text` is a decimal float: digits with an optional point (at least
// one digit in all) and an optional exponent with digits.
bool isDecimalFloat(std::string_view text) {
  std::size_t at = skipDigits(text, 0);
  std::size_t digits = at;
  if (at < text.size() && text[at] == '.') {
    const std::size_t after = skipDigits(text, at + 1);
    // Leaves the point out of the count: "5." adds 2 - 1 - 1 = 0 to its one digit, while "." ends
    // with none and is refused.
    digits += after - at - 1;
    at = after;
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t after = skipDigits(text, at);
    if (after == at) return false;
    at = after;
  }
  return at == text.size();
}

}  // namespace

Result<bool> ParseBool(std::string_view text) {
  for (std::string_view word : kTrue) {
    if (text == word) return true;
  }
  for (std::string_view word : kFalse) {
    if (text == word) return false;
  }
  return Fail("invalid boolean syntax: " + std::string(text), kSyntaxError);
}

Result<std::int64_t> ParseInt(std::string_view text, IntegerBase base, int bits) {
  const auto syntax = [&] { return Fail("invalid integer syntax: " + std::string(text), kSyntaxError); };
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  int radix = 10;
  // A lone "0" is too short for this branch and stays decimal; stripping it would leave no digits
  // and a syntax error.
  if (base == IntegerBase::Prefixed && digits.size() >= 2 && digits[0] == '0') {
    const char marker = digits[1];
    if (marker == 'x' || marker == 'X') {
      radix = 16;
      digits.remove_prefix(2);
    } else if (marker == 'o' || marker == 'O') {
      radix = 8;
      digits.remove_prefix(2);
    } else if (marker == 'b' || marker == 'B') {
      radix = 2;
      digits.remove_prefix(2);
    } else {
      radix = 8;
      digits.remove_prefix(1);
    }
  }
  if (digits.empty()) return syntax();
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (char c : digits) {
    const int digit = digitValue(c);
    if (digit >= radix) return syntax();
    // Tested before multiplying, so the product cannot wrap. The loop goes on after an overflow,
    // so a bad character further on still gives a syntax error.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(digit)) / radix) {
      overflow = true;
    } else {
      magnitude = magnitude * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    }
  }
  // With 8 bits the limit is 128: -128 passes, and the largest positive number is 127.
  const std::uint64_t limit = std::uint64_t{1} << (bits - 1);  // magnitude of the most negative value
  if (overflow || magnitude > (negative ? limit : limit - 1)) {
    return Fail("integer out of range: " + std::string(text), kRangeError);
  }
  // Negated as unsigned, since a magnitude of 2^63 has no positive int64 form to negate.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

Result<double> ParseFloat(std::string_view text, int bits) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  double value = 0;
  if (equalsIgnoringCase(body, "inf") || equalsIgnoringCase(body, "infinity")) {
    value = std::numeric_limits<double>::infinity();
  } else if (equalsIgnoringCase(text, "nan")) {
    // The whole text was compared, not `body`, so "-nan" ends as a syntax error.
    return std::numeric_limits<double>::quiet_NaN();
  } else if (isDecimalFloat(body)) {
    // The program never changes the locale, so the point is ".".
    const std::string copy(body);
    value = std::strtod(copy.c_str(), nullptr);
    // Only overflow is an error; a number too small for a double, such as 1e-400, becomes 0.
    if (std::isinf(value)) return Fail("number out of range: " + std::string(text), kRangeError);
  } else {
    return Fail("invalid number syntax: " + std::string(text), kSyntaxError);
  }
  if (negative) value = -value;
  if (bits == 32) {
    // Must come before the cast, which is undefined for a finite value beyond the float range. An
    // infinity that was written out passes.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
      return Fail("number out of range: " + std::string(text), kRangeError);
    }
    value = static_cast<double>(static_cast<float>(value));
  }
  return value;
}

}  // namespace zarn::pathaccess

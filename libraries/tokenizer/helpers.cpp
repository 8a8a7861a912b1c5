/*
 * Reads number literals into values without reporting errors: text that holds no number gives 0,
 * and an integer that does not fit is pinned to the 64-bit limit. Integer digits are read by hand,
 * while floats go through std::from_chars. When that reports a value out of range, the literal's
 * decimal magnitude chooses between infinity and 0.
 */
#include "libraries/tokenizer/helpers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace zarn::tokenizer {
namespace {

constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();

// The power of ten of the first significant digit of a literal that is out
// of the float range; only its sign matters (overflow or underflow).
std::int64_t magnitudeOf(std::string_view text) {
  std::int64_t integerDigits = 0;  // integer digits from the first non-zero one
  std::int64_t fractionZeros = 0;  // zeros after the point before a significant digit
  bool inFraction = false;
  bool significant = false;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '.') {
      inFraction = true;
      continue;
    }
    if (!IsAsciiDigit(c)) break;
    if (!inFraction) {
      if (significant || c != '0') {
        significant = true;
        ++integerDigits;
      }
    } else if (!significant) {
      if (c == '0') {
        ++fractionZeros;
      } else {
        significant = true;
      }
    }
  }
  // Only zeros: the lowest value keeps the sign negative, so the caller gives 0.
  if (!significant) return std::numeric_limits<std::int64_t>::min();
  // 123.4 has three integer digits and gives 2; 0.05 has one zero after the point and gives -2.
  std::int64_t magnitude = integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1);
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::int64_t exponent = ReadDigitsSaturated(text.substr(i));
    std::int64_t sum = 0;
    const bool overflow = negative ? __builtin_sub_overflow(magnitude, exponent, &sum)
                                   : __builtin_add_overflow(magnitude, exponent, &sum);
    // The exponent may already be saturated, so combining it with the digits can overflow; its
    // sign then decides alone.
    if (overflow) return negative ? -kMaxInt64 : kMaxInt64;
    magnitude = sum;
  }
  return magnitude;
}

}  // namespace

const std::map<char, char>& DefaultStringEscapes() {
  static const std::map<char, char> escapes = {{'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'\\', '\\'}};
  return escapes;
}

std::int64_t ReadDigitsSaturated(std::string_view digits) {
  std::int64_t value = 0;
  for (char ch : digits) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '_') continue;
    if (!IsAsciiDigit(c)) break;
    const int digit = c - '0';
    // Tested before multiplying, since signed overflow is undefined. At 922337203685477580 a 7
    // still fits and gives the maximum itself; an 8 lowers the bound to 922337203685477579 and
    // saturates.
    if (value > (kMaxInt64 - digit) / 10) return kMaxInt64;
    value = value * 10 + digit;
  }
  return value;
}

double ReadFloatLiteral(std::string_view text) {
  std::string cleaned;
  if (text.find('_') != std::string_view::npos) {
    for (char c : text) {
      if (c != '_') cleaned += c;
    }
    // from_chars and magnitudeOf both stop at an underscore, so both must see the stripped copy,
    // which lives until the return.
    text = cleaned;
  }
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    return magnitudeOf(text) >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  if (result.ec != std::errc()) return 0;
  return value;
}

std::int64_t TruncateToInt64(double value) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double; every double below it converts safely.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return kMaxInt64;
  if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace zarn::tokenizer

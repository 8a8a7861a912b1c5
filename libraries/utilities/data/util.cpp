/*
 * Turns command arguments into values, parses numbers and booleans strictly, and builds
 * size-limited text. Each parser takes the whole text or fails with a message that quotes it, sign
 * included; nothing is trimmed or ignored at the end. The float parser checks the shape with a
 * local scanner before it converts. Word wrapping asks the shared size check before it adds a
 * break and reports an excess through the shared error.
 */
#include "libraries/utilities/data/util.h"

#include <cmath>
#include <limits>

#include "libraries/tokenizer/helpers.h"
#include "libraries/utilities/text/text.h"

namespace zarn::data {

// Index 0 of the tokens is the command, hence the shift by one. There is no bounds check here, so
// callers compare with `argCount` first, as `equalsResult` does.
std::string argText(TokenList tokens, std::size_t i) { return tokens[i + 1]->ValueUnescapedString(); }

// The two outcomes are independent: with two arguments an equal comparison gives the second one's
// text, an unequal one still gives the boolean false.
DataValue equalsResult(TokenList tokens, bool equal) {
  if (equal) return argCount(tokens) >= 2 ? DataValue::Text(argText(tokens, 1)) : DataValue::Boolean(true);
  return argCount(tokens) >= 3 ? DataValue::Text(argText(tokens, 2)) : DataValue::Boolean(false);
}

Result<std::int64_t> parseInteger(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Catches the empty text and a lone sign; a second sign, as in "+-5", fails at the digit check
  // below.
  if (digits.empty()) return Fail("invalid integer " + std::string(text));
  // The magnitude of the most negative value is one more than the largest.
  const std::uint64_t limit = std::uint64_t{std::numeric_limits<std::int64_t>::max()} + (negative ? 1 : 0);
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!tokenizer::IsAsciiDigit(static_cast<unsigned char>(c))) {
      return Fail("invalid integer " + std::string(text));
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so `value` cannot wrap. After 922337203685477580 a digit 8 fails
    // for a positive number, where the bound is 922337203685477579, but passes for a negative one,
    // where it is 922337203685477580.
    if (value > (limit - digit) / 10) return Fail("integer out of range " + std::string(text));
    value = value * 10 + digit;
  }
  // Negation in unsigned arithmetic keeps the most negative value exact.
  return static_cast<std::int64_t>(negative ? ~value + 1 : value);
}

namespace {

// Digits, an optional fraction and an optional exponent, with at least one
// digit before or after the point.
bool isDecimalFloat(std::string_view s) {
  std::size_t i = 0;
  // Moves the shared index past a run of digits and returns the run's length, which may be 0.
  const auto digits = [&s, &i] {
    const std::size_t start = i;
    while (i < s.size() && tokenizer::IsAsciiDigit(static_cast<unsigned char>(s[i]))) ++i;
    return i - start;
  };
  std::size_t mantissa = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // "1." and ".5" pass, "." and ".e5" do not.
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

}  // namespace

Result<double> parseFloat(std::string_view text) {
  std::string_view number = text;
  bool negative = false;
  if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
    negative = number.front() == '-';
    number.remove_prefix(1);
  }
  if (!isDecimalFloat(number)) return Fail("invalid float " + std::string(text));
  const double value = tokenizer::ReadFloatLiteral(number);
  // The shape check lets no written infinity through, so an infinite value means the number was
  // too large.
  if (std::isinf(value)) return Fail("float out of range " + std::string(text));
  return negative ? -value : value;
}

Result<bool> parseBoolean(std::string_view text) {
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (std::string_view word : kTrue) {
    if (text == word) return true;
  }
  for (std::string_view word : kFalse) {
    if (text == word) return false;
  }
  return Fail("invalid boolean " + std::string(text));
}

// Dividing the room left avoids overflow in `count * unit`. With base 0 and unit 3, a count of
// 89478485 fits and 89478486 does not. The first test keeps the subtraction from wrapping, the
// second prevents a division by zero.
bool fitsResult(std::size_t base, std::uint64_t count, std::size_t unit) {
  if (base > kMaxResultSize) return false;
  if (unit == 0 || count == 0) return true;
  return count <= (kMaxResultSize - base) / unit;
}

Error resultTooLarge(std::string_view command) {
  return Error("result too large for " + std::string(command) + " command");
}

std::string_view kindName(const DataValue& value) {
  switch (value.kind()) {
    case DataValue::Kind::Null:
      return "nil";
    case DataValue::Kind::Boolean:
      return "boolean";
    case DataValue::Kind::Integer:
      return "integer";
    case DataValue::Kind::Float:
      return "float";
    case DataValue::Kind::Text:
      return "string";
    case DataValue::Kind::List:
      return "list";
    case DataValue::Kind::TextList:
      return "text list";
    case DataValue::Kind::AnyMap:
      return "map";
    case DataValue::Kind::TextMap:
      return "map with text keys";
    case DataValue::Kind::TextTextMap:
      return "map of texts";
    case DataValue::Kind::Dataset:
      return "dataset";
  }
  return "unknown";
}

// `out` holds settled text, `spaces` and `word` what is still pending, and `current` the bytes
// settled on this line. With width 5, "ab cd ef" settles "ab cd"; the "e" would make 5 + 1 + 1 =
// 7, so the break replaces the space and "ef" starts the next line.
Result<std::string> wordWrap(std::string_view text, std::uint64_t width, std::string_view breakText) {
  std::string out;
  std::string spaces;
  std::string word;
  std::uint64_t current = 0;
  std::size_t position = 0;
  while (position < text.size()) {
    const char32_t character = text::DecodeUtf8(text, position);
    if (character == '\n') {
      if (word.empty()) {
        if (current + spaces.size() <= width) out += spaces;
      } else {
        out += spaces;
        out += word;
      }
      spaces.clear();
      word.clear();
      out += '\n';
      current = 0;
    } else if (text::IsWhiteSpace(character)) {
      // A white space after a word settles that word; further ones only lengthen the pending run.
      if (spaces.empty() || !word.empty()) {
        current += spaces.size() + word.size();
        out += spaces;
        out += word;
        spaces.clear();
        word.clear();
      }
      text::AppendUtf8(spaces, character);
    } else {
      text::AppendUtf8(word, character);
      // Tested at each character, so the break goes in while the word is still pending. Afterwards
      // `current` and `spaces` are empty, so the same word cannot cause a second break.
      if (current + spaces.size() + word.size() > width && word.size() < width) {
        if (!fitsResult(out.size(), 1, breakText.size())) return std::unexpected(resultTooLarge("wordwrap"));
        out += breakText;
        current = 0;
        spaces.clear();
      }
    }
  }
  if (!word.empty()) {
    out += spaces;
    out += word;
  } else if (current + spaces.size() <= width) {
    out += spaces;
  }
  return out;
}

}  // namespace zarn::data

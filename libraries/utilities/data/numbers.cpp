// The commands on integers, floats, booleans, the absent value and maps.
#include <cmath>
#include <limits>
#include <string>

#include "libraries/tokenizer/helpers.h"
#include "libraries/utilities/data/handlers.h"
#include "libraries/utilities/data/parser.h"
#include "libraries/utilities/json/json.h"
#include "libraries/utilities/text/text.h"

namespace zarn::data {
namespace {

Result<DataValue> missingArgument(std::string_view command) {
  return Fail("missing argument for " + std::string(command) + " command");
}

Result<DataValue> missingValue() { return Fail("missing value for equals command"); }

Result<DataValue> notValid(TokenList tokens, std::string_view kind, std::string_view shown) {
  return Fail(std::string(commandText(tokens)) + " is not a valid command for value of type " +
              std::string(kind) + " (" + std::string(shown) + ")");
}

// Wraps the JSON of a value in a text; an encoder error is passed on unchanged in its place.
Result<DataValue> encoded(const DataValue& value) {
  auto json = json::Encode(value);
  if (!json) return std::unexpected(std::move(json.error()));
  return DataValue::Text(std::move(*json));
}

// The arithmetic commands that integers and floats share, by key, with the
// word of their missing-argument message.
struct Arithmetic {
  TokenKey key;
  std::string_view name;
};

constexpr Arithmetic kArithmetic[] = {
    {PipeCmdAdd, "add"},       {PipeCmdSubtract, "subtract"}, {PipeCmdMultiply, "multiply"},
    {PipeCmdDivide, "divide"}, {PipeCmdModulo, "modulo"},
};

// Gives an empty name for a key outside the table; both callers pass only keys that their own
// switch has matched.
std::string_view arithmeticName(TokenKey key) {
  for (const Arithmetic& a : kArithmetic) {
    if (a.key == key) return a.name;
  }
  return {};
}

// Two's complement wrap-around, computed without signed overflow.
std::int64_t wrapped(std::uint64_t value) { return static_cast<std::int64_t>(value); }

// Overflow wraps: the maximum plus 1 gives the minimum. Signed overflow is undefined in C++, so
// sums, differences and products are computed on unsigned copies. The last case takes every
// remaining key as modulo, so a caller must filter the keys first.
Result<DataValue> integerArithmetic(TokenKey key, std::int64_t a, std::int64_t b) {
  const auto ua = static_cast<std::uint64_t>(a);
  const auto ub = static_cast<std::uint64_t>(b);
  switch (key) {
    case PipeCmdAdd:
      return DataValue::Integer(wrapped(ua + ub));
    case PipeCmdSubtract:
      return DataValue::Integer(wrapped(ua - ub));
    case PipeCmdMultiply:
      return DataValue::Integer(wrapped(ua * ub));
    case PipeCmdDivide:
      if (b == 0) return Fail("divide by zero");
      // The one quotient beyond the range wraps like the other operations.
      if (b == -1) return DataValue::Integer(wrapped(0 - ua));
      // Truncates toward zero: -7 / 2 gives -3, and the matching remainder below is -1.
      return DataValue::Integer(a / b);
    default:  // modulo
      if (b == 0) return Fail("divide by zero");
      // The minimum divided by -1 has no 64-bit quotient, which makes % undefined for that pair;
      // the remainder for -1 is 0 in any case.
      if (b == -1) return DataValue::Integer(0);
      return DataValue::Integer(a % b);
  }
}

Result<DataValue> floatArithmetic(TokenKey key, double a, double b) {
  switch (key) {
    case PipeCmdAdd:
      return DataValue::Float(a + b);
    case PipeCmdSubtract:
      return DataValue::Float(a - b);
    case PipeCmdMultiply:
      return DataValue::Float(a * b);
    default:  // divide
      // Also true for -0.0, so dividing by either zero gives an error and not an infinity.
      if (b == 0) return Fail("divide by zero");
      return DataValue::Float(a / b);
  }
}

// 10 to the power `places`, correctly rounded (read from its decimal form).
double powerOfTen(std::int64_t places) {
  // 1e308 is the largest power of ten a double holds, and 1e-323 the smallest that does not round
  // to 0.
  if (places > 308) return std::numeric_limits<double>::infinity();
  if (places < -323) return 0;
  return tokenizer::ReadFloatLiteral("1e" + std::to_string(places));
}

// Scales, rounds and scales back. With 2 places the factor is 100: 3.14159 becomes 314.159, then
// 314, then 3.14. Negative places round to the left of the point: -2 takes 1234 through 12.34 and
// 12 to 1200. Halves go away from zero, so without places 2.5 gives 3 and -2.5 gives -3.
Result<DataValue> roundFloat(TokenList tokens, double value) {
  double factor = 1;
  // Unless there is exactly one argument, the factor stays 1 and the value is rounded to a whole
  // number.
  if (argCount(tokens) == 1) {
    auto places = parseFloat(argText(tokens, 0));
    if (!places) return std::unexpected(std::move(places.error()));
    factor = powerOfTen(tokenizer::TruncateToInt64(*places));
  }
  return DataValue::Float(std::round(value * factor) / factor);
}

}  // namespace

// The segment must not be empty, since its first token selects the command. Commands that need an
// argument check the count before reading argument 0; a key without a case ends in the error of
// notValid.
Result<DataValue> handleInteger(TokenList tokens, std::int64_t value) {
  const TokenKey key = tokens[0]->Key();
  switch (key) {
    case PipeCmdEquals:
      if (argCount(tokens) < 1) return missingValue();
      return equalsResult(tokens, value == argInt(tokens, 0));
    case PipeCmdToInteger:
      return DataValue::Integer(value);
    case PipeCmdToString:
    case PipeCmdToJSON:
      return DataValue::Text(std::to_string(value));
    case PipeCmdToFloat:
    case PipeCmdToNumber:
      // A double holds every integer only up to 2^53; beyond that the value may be rounded, so
      // 9007199254740993 gives 9007199254740992.
      return DataValue::Float(static_cast<double>(value));
    case PipeCmdToBoolean:
      return DataValue::Boolean(value != 0);
    case PipeCmdChar: {
      // Unicode ends at 0x10FFFF and reserves 0xD800 to 0xDFFF for surrogates, which have no UTF-8
      // form; these and values outside the range become the replacement character. 65 gives A.
      const bool valid = value >= 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
      std::string out;
      text::AppendUtf8(out, valid ? static_cast<char32_t>(value) : text::kReplacementCharacter);
      return DataValue::Text(std::move(out));
    }
    case PipeCmdAdd:
    case PipeCmdSubtract:
    case PipeCmdMultiply:
    case PipeCmdDivide:
    case PipeCmdModulo:
      if (argCount(tokens) < 1) return missingArgument(arithmeticName(key));
      return integerArithmetic(key, value, argInt(tokens, 0));
    default:
      return notValid(tokens, "integer", std::to_string(value));
  }
}

Result<DataValue> handleFloat(TokenList tokens, double value) {
  const TokenKey key = tokens[0]->Key();
  switch (key) {
    case PipeCmdRound:
      return roundFloat(tokens, value);
    case PipeCmdEquals:
      if (argCount(tokens) < 1) return missingValue();
      // The comparison is exact, without a tolerance, and a NaN equals nothing.
      return equalsResult(tokens, value == argFloat(tokens, 0));
    case PipeCmdToInteger:
      return DataValue::Integer(tokenizer::TruncateToInt64(value));
    case PipeCmdToString:
      return DataValue::Text(FormatFloatPlain(value));
    case PipeCmdToFloat:
    case PipeCmdToNumber:
      return DataValue::Float(value);
    case PipeCmdToBoolean:
      // NaN differs from 0 and so counts as true; -0.0 counts as false.
      return DataValue::Boolean(value != 0);
    case PipeCmdToJSON:
      return encoded(DataValue::Float(value));
    case PipeCmdFloor:
      return DataValue::Float(std::floor(value));
    case PipeCmdCeil:
      return DataValue::Float(std::ceil(value));
    case PipeCmdAdd:
    case PipeCmdSubtract:
    case PipeCmdMultiply:
    case PipeCmdDivide:
      if (argCount(tokens) < 1) return missingArgument(arithmeticName(key));
      return floatArithmetic(key, value, argFloat(tokens, 0));
    default:
      return notValid(tokens, "float", FormatFloatPlain(value));
  }
}

Result<DataValue> handleBoolean(TokenList tokens, bool value) {
  switch (tokens[0]->Key()) {
    case PipeCmdEquals:
      if (argCount(tokens) < 1) return missingValue();
      // Only the exact text true stands for true; other arguments count as false, so a false value
      // also equals "0".
      return equalsResult(tokens, value == (argText(tokens, 0) == "true"));
    case PipeCmdNot:
      return DataValue::Boolean(!value);
    case PipeCmdToInteger:
    // This command yields an integer here, but a float for integer and float values.
    case PipeCmdToNumber:
      return DataValue::Integer(value ? 1 : 0);
    case PipeCmdToString:
    case PipeCmdToJSON:
      return DataValue::Text(value ? "true" : "false");
    case PipeCmdToFloat:
      return DataValue::Float(value ? 1 : 0);
    case PipeCmdToBoolean:
      return DataValue::Boolean(value);
    default:
      return notValid(tokens, "boolean", value ? "true" : "false");
  }
}

Result<DataValue> handleNil(TokenList tokens) {
  switch (tokens[0]->Key()) {
    case PipeCmdEquals:
      if (argCount(tokens) < 1) return missingValue();
      // The absent value matches no argument, whatever its text.
      return equalsResult(tokens, false);
    case PipeCmdToJSON:
      return DataValue::Text("null");
    default:
      return Fail(std::string(commandText(tokens)) + " is not a valid command for value of type nil");
  }
}

Result<DataValue> handleMap(TokenList tokens, const DataValue::Map& map) {
  if (tokens[0]->Key() != PipeCmdToJSON) {
    return Fail(std::string(commandText(tokens)) + " is not a valid command for value of type map");
  }
  // Keys are texts by construction, so the object is written member by
  // member instead of encoding a copy of the map.
  std::string out = "{";
  for (const auto& [key, member] : map) {
    // The text starts as a lone brace, so a size above 1 means that a member stands before this
    // one. An empty map gives {}.
    if (out.size() > 1) out += ',';
    // Encoded as a text so that quotes and control characters in a key are escaped. An error in a
    // key or member drops the part written so far.
    auto name = json::Encode(DataValue::Text(key));
    if (!name) return std::unexpected(std::move(name.error()));
    auto encodedMember = json::Encode(member);
    if (!encodedMember) return std::unexpected(std::move(encodedMember.error()));
    out += *name;
    out += ':';
    out += *encodedMember;
  }
  out += '}';
  return DataValue::Text(std::move(out));
}

}  // namespace zarn::data

/*
 * Checks the text parsers with tables: each row gives a text, its options and the expected outcome
 * as one string, and describe turns a Result into such a string whether it holds a value or an
 * error. Many rows sit on the edges of the grammar and of the integer ranges, where a small change
 * to the parsers would show.
 */
#include "libraries/utilities/pathaccess/convert.h"

#include <gtest/gtest.h>

#include "libraries/utilities/value/data-value.h"

namespace zarn::pathaccess {
namespace {

// The "error: " prefix keeps a failure apart from a value. Floats go through FormatFloatShortest
// because six fixed decimals would hide what rounding to 32 bits does to 0.1.
template <class T>
std::string describe(const Result<T>& result) {
  if (!result) return "error: " + result.error().message;
  if constexpr (std::is_same_v<T, double>) {
    return FormatFloatShortest(*result);
  } else {
    return std::to_string(*result);
  }
}

// The base changes what a text means: "0x10" is a syntax error as Decimal, while "-0X10" is -16 as
// Prefixed. The row of nines overflows while its digits are read, whereas 9223372036854775808 fits
// the unsigned magnitude and fails only at the final limit.
TEST(ConvertTest, Integers) {
  const struct {
    const char* text;
    IntegerBase base;
    int bits;
    const char* expected;
  } cases[] = {
      {"42", IntegerBase::Decimal, 64, "42"},
      {"-0042", IntegerBase::Decimal, 64, "-42"},
      {"+7", IntegerBase::Decimal, 64, "7"},
      {"0x10", IntegerBase::Decimal, 64, "error: invalid integer syntax: 0x10"},
      {"", IntegerBase::Decimal, 64, "error: invalid integer syntax: "},
      {"-", IntegerBase::Decimal, 64, "error: invalid integer syntax: -"},
      {" 1", IntegerBase::Decimal, 64, "error: invalid integer syntax:  1"},
      {"9223372036854775807", IntegerBase::Decimal, 64, "9223372036854775807"},
      {"-9223372036854775808", IntegerBase::Decimal, 64, "-9223372036854775808"},
      {"9223372036854775808", IntegerBase::Decimal, 64, "error: integer out of range: 9223372036854775808"},
      {"99999999999999999999999", IntegerBase::Decimal, 64,
       "error: integer out of range: 99999999999999999999999"},
      {"0x1F", IntegerBase::Prefixed, 64, "31"},
      {"-0X10", IntegerBase::Prefixed, 64, "-16"},
      {"0o17", IntegerBase::Prefixed, 64, "15"},
      {"017", IntegerBase::Prefixed, 64, "15"},
      {"0b101", IntegerBase::Prefixed, 64, "5"},
      {"0", IntegerBase::Prefixed, 64, "0"},
      {"08", IntegerBase::Prefixed, 64, "error: invalid integer syntax: 08"},
      {"0x", IntegerBase::Prefixed, 64, "error: invalid integer syntax: 0x"},
      {"0b2", IntegerBase::Prefixed, 64, "error: invalid integer syntax: 0b2"},
      {"-0x8000000000000000", IntegerBase::Prefixed, 64, "-9223372036854775808"},
      {"127", IntegerBase::Decimal, 8, "127"},
      {"-128", IntegerBase::Decimal, 8, "-128"},
      {"128", IntegerBase::Decimal, 8, "error: integer out of range: 128"},
      {"-32769", IntegerBase::Decimal, 16, "error: integer out of range: -32769"},
  };
  for (const auto& c : cases) {
    // Adds the row's text to a failure message, since the rows share one EXPECT_EQ.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(describe(ParseInt(c.text, c.base, c.bits)), c.expected);
  }
}

// Covers both ends of the range: "1e-400" reads as 0, but "1e999" is an error. "1e39" fits a
// double and fails only because the row asks for 32 bits.
TEST(ConvertTest, FloatsAndBooleans) {
  const struct {
    const char* text;
    int bits;
    const char* expected;
  } cases[] = {
      {"2.5", 64, "2.5"},
      {".5", 64, "0.5"},
      {"5.", 64, "5"},
      {"-1e3", 64, "-1000"},
      {"1E-2", 64, "0.01"},
      {"+Inf", 64, "+Inf"},
      {"-infinity", 64, "-Inf"},
      {"NaN", 64, "NaN"},
      {"1e-400", 64, "0"},
      {"0.1", 32, "0.10000000149011612"},
      {"1e999", 64, "error: number out of range: 1e999"},
      {"1e39", 32, "error: number out of range: 1e39"},
      {"1e", 64, "error: invalid number syntax: 1e"},
      {".", 64, "error: invalid number syntax: ."},
      {"0x1p3", 64, "error: invalid number syntax: 0x1p3"},
      {"-nan", 64, "error: invalid number syntax: -nan"},
      {"", 64, "error: invalid number syntax: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(describe(ParseFloat(c.text, c.bits)), c.expected);
  }
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(ParseBool(yes), true) << yes;
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) EXPECT_EQ(ParseBool(no), false) << no;
  // Words outside the two lists fail, mixed case such as "tRUE" included, as the comparison is
  // exact.
  for (const char* bad : {"yes", "tRUE", "", "2"}) {
    EXPECT_EQ(ParseBool(bad).error().message, "invalid boolean syntax: " + std::string(bad));
  }
}

}  // namespace
}  // namespace zarn::pathaccess

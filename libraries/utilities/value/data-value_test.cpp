#include "libraries/utilities/value/data-value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zarn {
namespace {

struct FloatCase {
  double value;
  const char* shortest;
  const char* plain;
  const char* json;
};

TEST(DataValueTest, FloatForms) {
  const FloatCase cases[] = {
      {1e6, "1e+06", "1000000", "1000000"},
      {0.00001, "1e-05", "0.00001", "0.00001"},
      {250, "250", "250", "250"},
      {0.5, "0.5", "0.5", "0.5"},
      {3.0, "3", "3", "3"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004", "0.30000000000000004"},
      {123456.0, "123456", "123456", "123456"},
      {1234567.0, "1.234567e+06", "1234567", "1234567"},
      {1e21, "1e+21", "1000000000000000000000", "1e+21"},
      {1e-7, "1e-07", "0.0000001", "1e-7"},
      {0.000001, "1e-06", "0.000001", "0.000001"},
      {0.0001, "0.0001", "0.0001", "0.0001"},
      {-2.5, "-2.5", "-2.5", "-2.5"},
      {-0.0, "-0", "-0", "-0"},
      {0.0, "0", "0", "0"},
      {1e100, "1e+100", nullptr, "1e+100"},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.shortest);
    EXPECT_EQ(FormatFloatShortest(c.value), c.shortest);
    if (c.plain != nullptr) {
      EXPECT_EQ(FormatFloatPlain(c.value), c.plain);
    }
    EXPECT_EQ(FormatFloatJson(c.value), c.json);
  }
  EXPECT_EQ(FormatFloatPlain(1e100), "1" + std::string(100, '0'));
}

TEST(DataValueTest, SpecialFloats) {
  EXPECT_EQ(FormatFloatShortest(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(FormatFloatPlain(std::numeric_limits<double>::infinity()), "+Inf");
  EXPECT_EQ(FormatFloatShortest(-std::numeric_limits<double>::infinity()), "-Inf");
}

TEST(DataValueTest, TextForm) {
  DataValue::Map map;
  map.emplace("b", DataValue::Integer(2));
  map.emplace("a", DataValue::Text("x"));
  const struct {
    DataValue value;
    const char* text;
  } cases[] = {
      {DataValue::Null(), "<nil>"},
      {DataValue::Boolean(true), "true"},
      {DataValue::Integer(-42), "-42"},
      {DataValue::Float(1e6), "1e+06"},
      {DataValue::Text("a<b"), "a<b"},
      {DataValue::FromList({DataValue::Integer(1), DataValue::Text("two")}), "[1 two]"},
      {DataValue::FromTextList({"a", "", "b"}), "[a  b]"},
      {DataValue::AnyMap(map), "map[a:x b:2]"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToText(c.value), c.text);
}

TEST(DataValueTest, KindsAreDistinctAndCopiesIndependent) {
  DataValue::Map map;
  map.emplace("k", DataValue::Text("v"));
  const DataValue any = DataValue::AnyMap(map);
  const DataValue textKeys = DataValue::TextMap(map);
  EXPECT_NE(any, textKeys);
  EXPECT_EQ(any.AsMap(), textKeys.AsMap());

  DataValue copy = any;
  copy.MutableMap().emplace("other", DataValue::Boolean(false));
  EXPECT_EQ(any.AsMap().size(), 1u);
  EXPECT_EQ(copy.AsMap().size(), 2u);

  auto shared = std::make_shared<DataValue::Map>();
  const DataValue handle = DataValue::DatasetHandle(shared);
  shared->emplace("seen", DataValue::Integer(1));
  EXPECT_EQ(handle.AsDataset()->count("seen"), 1u);
}

}  // namespace
}  // namespace zarn

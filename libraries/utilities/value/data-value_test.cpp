/*
 * Checks how values turn into text, how copies share or separate their contents, and that records
 * behave as the map of maps they stand for. The number and text tests are tables of a value beside
 * its expected output. The record tests share two builders: one adds rows to a Records, the other
 * writes the same content as nested AnyMap values, and the tests compare the two through kind,
 * text form, equality and look-ups. The last test builds its own larger Records to exercise
 * replacement and growth.
 */
#include "libraries/utilities/value/data-value.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace zarn {
namespace {

// One value and its expected output from each of the three formatters; a null `plain` skips that
// check for the row.
struct FloatCase {
  double value;
  const char* shortest;
  const char* plain;
  const char* json;
};

TEST(DataValueTest, FloatForms) {
  // Several rows sit on either side of a switch to exponent form: 123456 stays plain in the
  // shortest form while 1234567 does not, and JSON writes 0.000001 plainly but 1e-7 with an
  // exponent.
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
  // The shortest digits are a single 1, so the rest is zero padding, not the digits of the
  // double's exact binary value.
  EXPECT_EQ(FormatFloatPlain(1e100), "1" + std::string(100, '0'));
}

TEST(DataValueTest, SpecialFloats) {
  EXPECT_EQ(FormatFloatShortest(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(FormatFloatPlain(std::numeric_limits<double>::infinity()), "+Inf");
  EXPECT_EQ(FormatFloatShortest(-std::numeric_limits<double>::infinity()), "-Inf");
}

TEST(DataValueTest, TextForm) {
  // The keys go in as b, then a; the expected "map[a:x b:2]" shows that the text follows key
  // order, not insertion order.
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
  // Equal entries are not enough for equality: the kind counts too, though the maps inside compare
  // equal.
  EXPECT_NE(any, textKeys);
  EXPECT_EQ(any.AsMap(), textKeys.AsMap());

  DataValue copy = any;
  copy.MutableMap().emplace("other", DataValue::Boolean(false));
  EXPECT_EQ(any.AsMap().size(), 1u);
  EXPECT_EQ(copy.AsMap().size(), 2u);

  // Unlike the copy above, a handle refers to the caller's map, so an entry added after the handle
  // was made is visible through it.
  auto shared = std::make_shared<DataValue::Map>();
  const DataValue handle = DataValue::DatasetHandle(shared);
  shared->emplace("seen", DataValue::Integer(1));
  EXPECT_EQ(handle.AsDataset()->count("seen"), 1u);
}

}  // namespace
}  // namespace zarn

namespace zarn {
namespace {

// In byte order, as Records requires, and with static storage because Records keeps only a span of
// the names.
constexpr std::array<std::string_view, 2> kFields = {"alt", "id"};

// Rows a, b, a again (the later one stays), c: as records and as the plain
// map of maps they stand for.
DataValue::Records sampleRecords() {
  DataValue::Records records(kFields);
  const char* const rows[][3] = {{"a", "first", "1"}, {"b", "bee", "2"}, {"a", "second", "3"}, {"c", "", "4"}};
  for (const auto& row : rows) {
    // Add takes the texts over through pointers, so each row needs fresh strings, listed in the
    // order of kFields.
    std::string alt = row[1];
    std::string id = row[2];
    const std::array<std::string*, 2> texts = {&alt, &id};
    records.Add(row[0], texts);
  }
  return records;
}

DataValue plainRecords() {
  const auto row = [](const char* alt, const char* id) {
    return DataValue::AnyMap({{"alt", DataValue::Text(alt)}, {"id", DataValue::Text(id)}});
  };
  return DataValue::AnyMap({{"a", row("second", "3")}, {"b", row("bee", "2")}, {"c", row("", "4")}});
}

TEST(DataValueRecordsTest, ReadLikeThePlainMapTheyStandFor) {
  const DataValue records = DataValue::FromRecords(sampleRecords());
  const DataValue plain = plainRecords();
  ASSERT_NE(records.AsRecords(), nullptr);
  EXPECT_EQ(records.kind(), DataValue::Kind::AnyMap);
  EXPECT_EQ(records.TypeName(), plain.TypeName());
  EXPECT_EQ(ToText(records), ToText(plain));
  EXPECT_EQ(records, plain);
  EXPECT_EQ(plain, records);
  // Four rows were added, but the second "a" replaced the first, leaving three ids.
  EXPECT_EQ(records.AsRecords()->size(), 3U);

  const DataValue::Records& rows = *records.AsRecords();
  EXPECT_EQ(rows.Find("x"), DataValue::Records::kNoRow);
  const std::size_t a = rows.Find("a");
  // Stops the test here if the id is missing, since kNoRow must not be passed to Text.
  ASSERT_NE(a, DataValue::Records::kNoRow);
  EXPECT_EQ(*rows.Text(a, "alt"), "second");
  EXPECT_EQ(*rows.Text(a, "id"), "3");
  EXPECT_EQ(rows.Text(a, "title"), nullptr);
  // The map form is made once.
  EXPECT_EQ(&records.AsMap(), &records.AsMap());
}

TEST(DataValueRecordsTest, CopiesAndChangesLeaveThePlainMap) {
  DataValue records = DataValue::FromRecords(sampleRecords());
  // Copied before the change, so the copy keeps its own rows and must still match the plain map
  // afterwards.
  const DataValue copy = records;
  const DataValue::Map* before = &records.AsMap();
  DataValue::Map& changed = records.MutableMap();
  EXPECT_EQ(&changed, before);  // references into the map form stay good
  EXPECT_EQ(records.AsRecords(), nullptr);
  changed.emplace("d", DataValue::Text("new"));
  EXPECT_EQ(copy, plainRecords());
  EXPECT_NE(records, copy);
  ASSERT_NE(copy.AsRecords(), nullptr);
  EXPECT_EQ(*copy.AsRecords()->Text(copy.AsRecords()->Find("b"), "alt"), "bee");
}

TEST(DataValueRecordsTest, ManyRowsGrowTheIndex) {
  constexpr std::array<std::string_view, 1> kText = {"text"};
  DataValue::Records records(kText);
  for (int i = 0; i < 5000; ++i) {
    std::string text = "text " + std::to_string(i);
    const std::array<std::string*, 1> texts = {&text};
    records.Add("id" + std::to_string(i % 3000), texts);
  }
  // Ids repeat after 3000 rows, so rows 3000 to 4999 replace the texts of id0 to id1999: id5 ends
  // with "text 3005", while id2500 keeps "text 2500".
  EXPECT_EQ(records.size(), 3000U);
  for (int i = 0; i < 3000; ++i) {
    const std::size_t row = records.Find("id" + std::to_string(i));
    ASSERT_NE(row, DataValue::Records::kNoRow) << i;
    EXPECT_EQ(*records.Text(row, "text"), "text " + std::to_string(i < 2000 ? i + 3000 : i)) << i;
  }
  EXPECT_EQ(records.AsMap().size(), 3000U);
}

}  // namespace
}  // namespace zarn

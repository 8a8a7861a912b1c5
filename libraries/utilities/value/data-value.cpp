/*
 * Implements a value that holds one of several kinds of data, its comparison, and its printing as
 * text. The factories set the kind and the storage together; the accessors go by the storage,
 * while comparison, type names and printing switch on the kind. A map can also be stored as
 * records, a flat table of rows that turns into a real map when first read as one. Floats are
 * printed by splitting them into shortest digits and a decimal exponent, which are then laid out
 * in plain or exponent form.
 */
#include "libraries/utilities/value/data-value.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "libraries/utilities/text/hash.h"

namespace zarn {

DataValue DataValue::Boolean(bool value) {
  DataValue v;
  v.kind_ = Kind::Boolean;
  v.storage_ = value;
  return v;
}

DataValue DataValue::Integer(std::int64_t value) {
  DataValue v;
  v.kind_ = Kind::Integer;
  v.storage_ = value;
  return v;
}

DataValue DataValue::Float(double value) {
  DataValue v;
  v.kind_ = Kind::Float;
  v.storage_ = value;
  return v;
}

DataValue DataValue::Text(std::string value) {
  DataValue v;
  v.kind_ = Kind::Text;
  v.storage_ = std::move(value);
  return v;
}

DataValue DataValue::FromList(List value) {
  DataValue v;
  v.kind_ = Kind::List;
  v.storage_ = Box<List>(std::move(value));
  return v;
}

DataValue DataValue::FromTextList(TextList value) {
  DataValue v;
  v.kind_ = Kind::TextList;
  v.storage_ = Box<TextList>(std::move(value));
  return v;
}

DataValue DataValue::AnyMap(Map value) {
  DataValue v;
  v.kind_ = Kind::AnyMap;
  v.storage_ = Box<Map>(std::move(value));
  return v;
}

// Stored just like AnyMap; only the kind tells the two apart, which shows in the type name and
// makes them unequal even with the same entries.
DataValue DataValue::TextMap(Map value) {
  DataValue v;
  v.kind_ = Kind::TextMap;
  v.storage_ = Box<Map>(std::move(value));
  return v;
}

DataValue DataValue::FromTextTextMap(TextTextMap value) {
  DataValue v;
  v.kind_ = Kind::TextTextMap;
  v.storage_ = Box<TextTextMap>(std::move(value));
  return v;
}

DataValue DataValue::DatasetHandle(Dataset dataset) {
  DataValue v;
  v.kind_ = Kind::Dataset;
  v.storage_ = std::move(dataset);
  return v;
}

DataValue DataValue::FromRecords(Records records) {
  DataValue v;
  // Records pass for an ordinary map: the kind is the same, and only AsRecords shows the
  // difference.
  v.kind_ = Kind::AnyMap;
  v.storage_ = RecordsBox(std::move(records));
  return v;
}

// The accessors do not convert: std::get throws std::bad_variant_access if another type is stored,
// so AsFloat fails on an integer. Check the kind first.
bool DataValue::AsBoolean() const { return std::get<bool>(storage_); }
std::int64_t DataValue::AsInteger() const { return std::get<std::int64_t>(storage_); }
double DataValue::AsFloat() const { return std::get<double>(storage_); }
const std::string& DataValue::AsText() const { return std::get<std::string>(storage_); }
const DataValue::List& DataValue::AsList() const { return std::get<Box<List>>(storage_).get(); }
DataValue::List& DataValue::MutableList() { return std::get<Box<List>>(storage_).get(); }
const DataValue::TextList& DataValue::AsTextList() const {
  return std::get<Box<TextList>>(storage_).get();
}
const DataValue::Map& DataValue::AsMap() const {
  if (const auto* records = std::get_if<RecordsBox>(&storage_)) return records->get().AsMap();
  return std::get<Box<Map>>(storage_).get();
}
// After this call AsRecords returns null, and pointers taken earlier from the records or their
// texts dangle, because the records are destroyed.
DataValue::Map& DataValue::MutableMap() {
  // Records become the plain map they stand for, which stays where it was
  // made, so that references to it stay good.
  if (auto* records = std::get_if<RecordsBox>(&storage_)) storage_ = Box<Map>(records->get().TakeMap());
  return std::get<Box<Map>>(storage_).get();
}
// Null for a map that is not stored as records, so callers need AsMap as the other path.
const DataValue::Records* DataValue::AsRecords() const {
  const auto* records = std::get_if<RecordsBox>(&storage_);
  return records != nullptr ? &records->get() : nullptr;
}
const DataValue::TextTextMap& DataValue::AsTextTextMap() const {
  return std::get<Box<TextTextMap>>(storage_).get();
}
const DataValue::Dataset& DataValue::AsDataset() const { return std::get<Dataset>(storage_); }

// ---- Records ----

DataValue::RecordsBox::RecordsBox(Records records) : ptr_(std::make_unique<Records>(std::move(records))) {}
DataValue::RecordsBox::RecordsBox(const RecordsBox& other) : ptr_(std::make_unique<Records>(*other.ptr_)) {}
DataValue::RecordsBox::RecordsBox(RecordsBox&& other) noexcept = default;
DataValue::RecordsBox& DataValue::RecordsBox::operator=(const RecordsBox& other) {
  // The new copy is made before the old records are released, so if copying throws, this box keeps
  // what it had.
  if (this != &other) ptr_ = std::make_unique<Records>(*other.ptr_);
  return *this;
}
DataValue::RecordsBox& DataValue::RecordsBox::operator=(RecordsBox&& other) noexcept = default;
DataValue::RecordsBox::~RecordsBox() = default;

// The row count only sizes the storage ahead. Texts lie row after row in one flat vector, one for
// each field.
DataValue::Records::Records(std::span<const std::string_view> fields, std::size_t rows)
    : fields_(fields), rows_(rows) {
  ids_.reserve(rows);
  texts_.reserve(rows * fields.size());
}

// The built map is left out: the copy has its own unused once flag and builds its own map when
// asked.
DataValue::Records::Records(const Records& other)
    : fields_(other.fields_), ids_(other.ids_), texts_(other.texts_), rows_(other.rows_) {}

// A once flag cannot be moved, so the new object starts with a fresh one even when it receives a
// finished map; AsMap allows for that.
DataValue::Records::Records(Records&& other) noexcept
    : fields_(other.fields_),
      ids_(std::move(other.ids_)),
      texts_(std::move(other.texts_)),
      rows_(std::move(other.rows_)),
      map_(std::move(other.map_)) {}

DataValue::Records::~Records() = default;

// Takes the strings the pointers refer to by moving them out, so the caller must not rely on their
// contents afterwards. There must be one text per field, in field order.
void DataValue::Records::Add(std::string id, std::span<std::string* const> texts) {
  assert(texts.size() == fields_.size());
  assert(map_ == nullptr);  // rows are all added before the map form is read
  // Hashed before the move on the next line empties the id of its meaning.
  const std::size_t hash = text::SeededHashOf(id);
  ids_.push_back(std::move(id));
  for (std::string* text : texts) texts_.push_back(std::move(*text));
  // Inserted after the row is stored, so that the index can look the id up by position. With a
  // repeated id the later row replaces the earlier one in the index; the earlier texts stay in the
  // vectors but Find no longer reaches them.
  rows_.Insert(ids_.back(), hash, ids_.size() - 1, true, idAt());
}

std::size_t DataValue::Records::Find(std::string_view id) const {
  const std::size_t row = rows_.Find(id, text::SeededHashOf(id), idAt());
  return row == text::PositionIndex::kNone ? kNoRow : row;
}

// The row must be a real one, so test the result of Find against kNoRow first. An unknown field
// gives null. A later Add may move the texts and invalidate the pointer.
const std::string* DataValue::Records::Text(std::size_t row, std::string_view field) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    // With 3 fields, field 1 of row 2 is at 2 * 3 + 1 = 7.
    if (fields_[i] == field) return &texts_[row * fields_.size() + i];
  }
  return nullptr;
}

const DataValue::Map& DataValue::Records::AsMap() const {
  // Readers may share a const value between threads; call_once lets one of them build the map
  // while the others wait for it.
  std::call_once(made_, [this] {
    if (map_ != nullptr) return;  // moved in with the records
    std::vector<Map::value_type> entries;
    entries.reserve(rows_.size());
    // Walks the index and not the rows, so rows replaced by a later one with the same id stay out
    // of the map.
    rows_.ForEachPosition([&](std::size_t row) {
      std::vector<Map::value_type> fields;
      fields.reserve(fields_.size());
      for (std::size_t i = 0; i < fields_.size(); ++i) {
        // Copied and not moved, since Find and Text still serve the records after the map exists.
        fields.emplace_back(fields_[i], DataValue::Text(texts_[row * fields_.size() + i]));
      }
      // The fields are passed on in the order they were given, with no sorting here, so that order
      // matters to FromSorted.
      entries.emplace_back(ids_[row], DataValue::AnyMap(Map::FromSorted(std::move(fields))));
    });
    map_ = std::make_unique<Map>(Map::FromEntries(std::move(entries), Map::Duplicates::KeepFirst));
  });
  return *map_;
}

// Leaves the map pointer null with the once flag already used, so AsMap must not be called on
// these records again. MutableMap drops them at once.
std::unique_ptr<DataValue::Map> DataValue::Records::TakeMap() {
  AsMap();
  return std::move(map_);
}

// The names follow Go's notation for types. They depend on the kind alone, so records are named as
// a map.
std::string_view DataValue::TypeName() const {
  switch (kind_) {
    case Kind::Null:
      return "nil";
    case Kind::Boolean:
      return "bool";
    case Kind::Integer:
      return "int64";
    case Kind::Float:
      return "float64";
    case Kind::Text:
      return "string";
    case Kind::List:
      return "[]interface {}";
    case Kind::TextList:
      return "[]string";
    case Kind::AnyMap:
      return "map[interface {}]interface {}";
    case Kind::TextMap:
      return "map[string]interface {}";
    case Kind::TextTextMap:
      return "map[string]string";
    case Kind::Dataset:
      return "*map[string]interface {}";
  }
  return "unknown";
}

bool operator==(const DataValue& a, const DataValue& b) {
  // No conversion between kinds: the integer 1 and the float 1.0 are unequal.
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case DataValue::Kind::Null:
      return true;
    case DataValue::Kind::Boolean:
      return a.AsBoolean() == b.AsBoolean();
    case DataValue::Kind::Integer:
      return a.AsInteger() == b.AsInteger();
    case DataValue::Kind::Float:
      // Ordinary floating-point comparison, so NaN is unequal even to itself, and 0.0 equals -0.0.
      return a.AsFloat() == b.AsFloat();
    case DataValue::Kind::Text:
      return a.AsText() == b.AsText();
    case DataValue::Kind::List:
      return a.AsList() == b.AsList();
    case DataValue::Kind::TextList:
      return a.AsTextList() == b.AsTextList();
    case DataValue::Kind::AnyMap:
    case DataValue::Kind::TextMap:
      // Records are compared in their map form, which builds it if it was not read before.
      return a.AsMap() == b.AsMap();
    case DataValue::Kind::TextTextMap:
      return a.AsTextTextMap() == b.AsTextTextMap();
    case DataValue::Kind::Dataset:
      return a.AsDataset() == b.AsDataset();
  }
  return false;
}

namespace {

// Shortest round-trip digits of a finite, non-negative value and the decimal
// exponent of the first digit (value = 0.d1d2... * 10^(exponent+1)).
struct Digits {
  // For 1234.5 the digits are "12345" and the exponent is 3.
  std::string digits;
  int exponent = 0;
};

Digits shortestDigits(double value) {
  // Ample for the shortest form of a double: at most 17 digits, a point and an exponent such as
  // e-308, so to_chars cannot run out of room.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  Digits out;
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') out.digits += c;
  }
  // The exponent text has a sign and leading zeros, such as "+03" or "-07", which atoi accepts. It
  // needs a terminated string, which the view is not.
  out.exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  return out;
}

std::string special(double value) {
  // Tested first, because NaN > 0 is false and would come out as "-Inf".
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "+Inf" : "-Inf";
}

std::string plainForm(const Digits& d) {
  std::string out;
  const int n = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    out = "0.";
    // 0.00123 has digits "123" and exponent -3, so 2 zeros go between the point and the digits.
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
  } else if (d.exponent + 1 >= n) {
    out = d.digits;
    // 1200 has digits "12" and exponent 3, so 3 + 1 - 2 = 2 zeros fill it up to the units.
    out.append(static_cast<std::size_t>(d.exponent + 1 - n), '0');
  } else {
    // 12.34 has digits "1234" and exponent 1, so the point goes after 2 digits.
    out = d.digits.substr(0, static_cast<std::size_t>(d.exponent + 1));
    out += '.';
    out += d.digits.substr(static_cast<std::size_t>(d.exponent + 1));
  }
  return out;
}

std::string exponentForm(const Digits& d, int minExponentDigits) {
  std::string out(1, d.digits[0]);
  if (d.digits.size() > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  out += 'e';
  out += d.exponent < 0 ? '-' : '+';
  std::string exp = std::to_string(std::abs(d.exponent));
  // A minimum of 2 writes 7 as "07", a minimum of 1 as "7"; longer exponents such as 100 are kept
  // whole.
  if (static_cast<int>(exp.size()) < minExponentDigits) {
    exp.insert(0, static_cast<std::size_t>(minExponentDigits) - exp.size(), '0');
  }
  out += exp;
  return out;
}

}  // namespace

std::string FormatFloatShortest(double value) {
  if (!std::isfinite(value)) return special(value);
  // The sign bit, unlike a comparison with zero, also catches negative zero, which prints as "-0".
  const bool negative = std::signbit(value);
  const Digits d = shortestDigits(std::fabs(value));
  // Plain from 0.0001 up to below a million: 999999 stays as it is, 1000000 becomes "1e+06" and
  // 0.00001 becomes "1e-05".
  std::string body = (d.exponent < -4 || d.exponent >= 6) ? exponentForm(d, 2) : plainForm(d);
  return negative ? "-" + body : body;
}

// Never uses an exponent, however long the result: 1e21 prints as a 1 and 21 zeros.
std::string FormatFloatPlain(double value) {
  if (!std::isfinite(value)) return special(value);
  const bool negative = std::signbit(value);
  std::string body = plainForm(shortestDigits(std::fabs(value)));
  return negative ? "-" + body : body;
}

// Expects a finite value, since JSON has no number for NaN or infinity.
std::string FormatFloatJson(double value) {
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  const Digits d = shortestDigits(magnitude);
  // Zero is below 1e-6 too and has to be excepted to print as "0". Otherwise 0.000001 stays plain,
  // while 1e-7 and 1e+21 take an exponent without padding.
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  std::string body = exponent ? exponentForm(d, 1) : plainForm(d);
  return negative ? "-" + body : body;
}

// For display only: texts are neither quoted nor escaped, so a list of "a" and "b" prints as [a
// b], just like a list holding the single text "a b".
std::string ToText(const DataValue& value) {
  switch (value.kind()) {
    case DataValue::Kind::Null:
      return "<nil>";
    case DataValue::Kind::Boolean:
      return value.AsBoolean() ? "true" : "false";
    case DataValue::Kind::Integer:
      return std::to_string(value.AsInteger());
    case DataValue::Kind::Float:
      return FormatFloatShortest(value.AsFloat());
    case DataValue::Kind::Text:
      return value.AsText();
    case DataValue::Kind::List: {
      std::string out = "[";
      bool first = true;
      for (const DataValue& item : value.AsList()) {
        if (!first) out += ' ';
        first = false;
        out += ToText(item);
      }
      return out + "]";
    }
    case DataValue::Kind::TextList: {
      std::string out = "[";
      bool first = true;
      for (const std::string& item : value.AsTextList()) {
        if (!first) out += ' ';
        first = false;
        out += item;
      }
      return out + "]";
    }
    case DataValue::Kind::AnyMap:
    case DataValue::Kind::TextMap:
    case DataValue::Kind::Dataset: {
      const DataValue::Map* map = nullptr;
      if (value.kind() == DataValue::Kind::Dataset) {
        // A dataset handle may be null and then prints like an empty map.
        if (!value.AsDataset()) return "map[]";
        map = value.AsDataset().get();
      } else {
        map = &value.AsMap();
      }
      std::string out = "map[";
      bool first = true;
      // Entries come in the map's own iteration order, and nested values are printed by recursion.
      for (const auto& [key, item] : *map) {
        if (!first) out += ' ';
        first = false;
        out += key;
        out += ':';
        out += ToText(item);
      }
      return out + "]";
    }
    case DataValue::Kind::TextTextMap: {
      std::string out = "map[";
      bool first = true;
      for (const auto& [key, item] : value.AsTextTextMap()) {
        if (!first) out += ' ';
        first = false;
        out += key;
        out += ':';
        out += item;
      }
      return out + "]";
    }
  }
  return {};
}

}  // namespace zarn

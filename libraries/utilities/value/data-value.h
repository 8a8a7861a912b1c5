// DataValue: the dynamic value that datasets, expression results and decoded
// JSON are made of. Every kind is distinguishable because commands and
// lookups behave differently on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "libraries/utilities/text/position-index.h"
#include "libraries/utilities/value/flat-map.h"

namespace zarn {

class DataValue {
 public:
  enum class Kind : std::uint8_t {
    Null,         // absent
    Boolean,
    Integer,      // signed 64-bit
    Float,        // 64-bit
    Text,         // UTF-8 bytes
    List,         // list of values
    TextList,     // list of texts (the result of split)
    AnyMap,       // map with any keys (keys are texts in this system)
    TextMap,      // map with text keys (decoded JSON objects)
    TextTextMap,  // map with text keys and text values
    Dataset,      // handle to one shared map
  };

  using List = std::vector<DataValue>;
  using TextList = std::vector<std::string>;
  // Ordered by byte value of the key; flat (see flat-map.h): a reference
  // into a map is valid until the map changes.
  using Map = FlatMap<DataValue>;
  using TextTextMap = FlatMap<std::string>;
  // The dataset map, shared by reference between the caller, an engine,
  // its transformer and the engines of repeated copies.
  using Dataset = std::shared_ptr<Map>;

  // Rows of texts under one set of field names, keyed by id: a map of ids to
  // maps of field names to texts, kept flat (see below).
  class Records;

  DataValue() = default;  // absent

  static DataValue Null() { return {}; }
  static DataValue Boolean(bool value);
  static DataValue Integer(std::int64_t value);
  static DataValue Float(double value);
  static DataValue Text(std::string value);
  static DataValue FromList(List value);
  static DataValue FromTextList(TextList value);
  static DataValue AnyMap(Map value);
  static DataValue TextMap(Map value);
  static DataValue FromTextTextMap(TextTextMap value);
  static DataValue DatasetHandle(Dataset dataset);
  // A map (kind AnyMap) of the records' ids, each a map (kind AnyMap) of
  // the field names to the row's texts. Path look-ups read the rows
  // directly; everything else reads the map, which is made on first use.
  static DataValue FromRecords(Records records);

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  bool IsText() const { return kind_ == Kind::Text; }
  // AnyMap or TextMap (both hold a Map).
  bool IsMap() const { return kind_ == Kind::AnyMap || kind_ == Kind::TextMap; }

  // Accessors; calling one for another kind is a contract violation.
  bool AsBoolean() const;
  std::int64_t AsInteger() const;
  double AsFloat() const;
  const std::string& AsText() const;
  const List& AsList() const;
  List& MutableList();
  const TextList& AsTextList() const;
  const Map& AsMap() const;  // AnyMap or TextMap
  Map& MutableMap();
  const TextTextMap& AsTextTextMap() const;
  const Dataset& AsDataset() const;
  // The records behind a map made by FromRecords and not changed since
  // (MutableMap turns it into a plain map), or nullptr.
  const Records* AsRecords() const;

  // The name of the kind as used in messages: "nil", "bool", "int64",
  // "float64", "string", "[]interface {}", "[]string", "map", ...
  std::string_view TypeName() const;

  friend bool operator==(const DataValue& a, const DataValue& b);

 private:
  // Value-semantic heap box so that the containers can hold DataValue.
  template <class T>
  class Box {
   public:
    Box() : ptr_(std::make_unique<T>()) {}
    explicit Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
    explicit Box(std::unique_ptr<T> value) : ptr_(std::move(value)) {}
    Box(const Box& other) : ptr_(std::make_unique<T>(*other.ptr_)) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other) {
      if (this != &other) ptr_ = std::make_unique<T>(*other.ptr_);
      return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    ~Box() = default;
    T& get() { return *ptr_; }
    const T& get() const { return *ptr_; }

   private:
    std::unique_ptr<T> ptr_;
  };

  // Holds Records, which are defined after this class: its members are
  // defined where they are complete.
  class RecordsBox {
   public:
    explicit RecordsBox(Records records);
    RecordsBox(const RecordsBox& other);
    RecordsBox(RecordsBox&& other) noexcept;
    RecordsBox& operator=(const RecordsBox& other);
    RecordsBox& operator=(RecordsBox&& other) noexcept;
    ~RecordsBox();
    Records& get() { return *ptr_; }
    const Records& get() const { return *ptr_; }

   private:
    std::unique_ptr<Records> ptr_;
  };

  Kind kind_ = Kind::Null;
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Box<List>, Box<TextList>,
               Box<Map>, Box<TextTextMap>, Dataset, RecordsBox>
      storage_;
};

// The records of a section: one array of ids and one of texts, the rows in
// the order they were added, and a hash index from id to row. A page's
// template looks its records up in the order the data file lists them,
// which is the order they are added in, so the look-ups walk memory in
// order. The map form, sorted by id, is made only when something other
// than a path look-up reads the records; it is made once, also when two
// threads read it at the same time.
class DataValue::Records {
 public:
  static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

  // `fields`: the field names in byte order, in storage that outlives the
  // records (constants). `rows`: how many rows to make room for.
  explicit Records(std::span<const std::string_view> fields, std::size_t rows = 0);
  Records(const Records& other);  // the rows; the map form is made again
  Records(Records&& other) noexcept;
  Records& operator=(const Records&) = delete;
  ~Records();

  // Adds a row of the texts (one per field name, in their order), taken
  // over. A row with the id of an earlier one takes its place. Rows are
  // added before anything reads the map form.
  void Add(std::string id, std::span<std::string* const> texts);

  // The row that `id` names, or kNoRow.
  std::size_t Find(std::string_view id) const;
  // The text of `field` in `row`, or nullptr for a name that is not a field.
  const std::string* Text(std::size_t row, std::string_view field) const;
  // The number of ids.
  std::size_t size() const { return rows_.size(); }

  // The map form (see FromRecords).
  const Map& AsMap() const;
  // The map form, handed over; the records are not read after.
  std::unique_ptr<Map> TakeMap();

 private:
  auto idAt() const {
    return [this](std::size_t row) -> std::string_view { return ids_[row]; };
  }

  std::span<const std::string_view> fields_;
  std::vector<std::string> ids_;    // one per row
  std::vector<std::string> texts_;  // fields_.size() per row
  text::PositionIndex rows_;        // the row of each id
  mutable std::once_flag made_;
  mutable std::unique_ptr<Map> map_;
};

// The text form of a value, used where a value is written as text:
// text as it is, null "<nil>", booleans "true"/"false", integers in decimal,
// floats by FormatFloatShortest, lists "[a b]", maps "map[k:v k2:v2]".
std::string ToText(const DataValue& value);

// Shortest digits that read back as the same double; exponent form (with a
// sign and at least two exponent digits) when the decimal exponent is below
// -4 or at least 6 (as for precision-less general formatting):
// 1e+06, 1e-05, 250, 0.5. Special values: "NaN", "+Inf", "-Inf".
std::string FormatFloatShortest(double value);

// Shortest digits, never in exponent form: 1e21 is 1 followed by 21 zeros,
// 0.000001 stays 0.000001, 3.0 is "3". Special values "NaN", "+Inf", "-Inf".
std::string FormatFloatPlain(double value);

// The JSON number form: shortest digits in plain form when the magnitude is
// at least 1e-6 and below 1e21 (or zero), else exponent form with "e", a sign
// and the exponent without leading zeros (1e+21, 1e-7). Negative zero "-0".
// The caller rejects NaN and infinities before calling.
std::string FormatFloatJson(double value);

}  // namespace zarn

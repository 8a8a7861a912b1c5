/*
 * Checks reads and writes by dotted path, over DataValue trees and over a small set of record
 * types declared here. Most tests are tables of a path and an expected text: a helper turns a
 * result or status into one string, so a value and an error message are compared in the same way.
 * Dataset reads run twice, once on the DataValue and once on its ContentOf view, and must agree.
 * Write tests go through a reference to a Tree, because a record passed by itself is not settable,
 * and then read the data back to see what was stored or left alone.
 */
#include "libraries/utilities/pathaccess/pathaccess.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zarn::pathaccess {
namespace {

// ---- Dataset reads -----------------------------------------------------------

DataValue sampleDataset() {
  // The two list elements differ in the value under "b", so a result of 1 or 2 tells which index
  // the walk took.
  DataValue::Map first;
  first.emplace("b", DataValue::Integer(1));
  DataValue::Map second;
  second.emplace("b", DataValue::Integer(2));
  DataValue::Map inner;
  inner.emplace("k", DataValue::Text("inner"));
  DataValue::Map top;
  top.emplace("a", DataValue::FromList({DataValue::TextMap(first), DataValue::TextMap(second)}));
  // A key that is present with a null value: reading "n" succeeds with nil, while stepping below
  // it in "n.b" is an invalid path.
  top.emplace("n", DataValue::Null());
  top.emplace("x", DataValue::Text("x"));
  top.emplace("tl", DataValue::FromTextList({"p", "q"}));
  top.emplace("tt", DataValue::FromTextTextMap({{"k", "v"}}));
  top.emplace("any", DataValue::AnyMap({{"k", DataValue::Boolean(true)}}));
  top.emplace("handle", DataValue::DatasetHandle(std::make_shared<DataValue::Map>(inner)));
  return DataValue::DatasetHandle(std::make_shared<DataValue::Map>(std::move(top)));
}

// Puts the type name before the text, so that values with the same text but different types do not
// compare equal. For errors the message alone is compared.
std::string describe(const Result<DataValue>& result) {
  if (!result) return "error: " + result.error().message;
  return std::string(result->TypeName()) + " " + ToText(*result);
}

// Converts the model value to a DataValue first, so that one expected string serves both walks. A
// value with no DataValue form, such as the null Leaf pointer in ModelReads, gives
// "unconvertible".
std::string describe(const Result<Value>& result) {
  if (!result) return "error: " + result.error().message;
  DataValue converted;
  if (!ToDataValue(*result, converted)) return "unconvertible";
  return std::string(converted.TypeName()) + " " + ToText(converted);
}

// The index rows fix what counts as a number: "+1", "01" and "-0" are accepted, "1 " with a
// trailing space is not. 9223372036854775807 still fits a signed 64-bit number but lies past the
// two elements, and the longer number does not fit at all; both end in the same error. The empty
// path looks up an empty key, which this dataset lacks.
TEST(GetValueTest, DatasetPaths) {
  const DataValue dataset = sampleDataset();
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"a.1.b", "int64 2"},
      {"a.+1.b", "int64 2"},
      {"a.01.b", "int64 2"},
      {"a.-0.b", "int64 1"},
      {"a.2.b", "error: invalid path a.2.b"},
      {"a.-1.b", "error: invalid path a.-1.b"},
      {"a.1 .b", "error: invalid path a.1 .b"},
      {"a.99999999999999999999.b", "error: invalid path a.99999999999999999999.b"},
      {"a.9223372036854775807.b", "error: invalid path a.9223372036854775807.b"},
      {"n", "nil <nil>"},
      {"n.b", "error: invalid path n.b"},
      {"x.b", "error: invalid path x.b"},
      {"", "error: invalid path "},
      {"a..b", "error: invalid path a..b"},
      {"tl.1", "string q"},
      {"tl.1.z", "error: invalid path tl.1.z"},
      {"tt.k", "string v"},
      {"tt.z", "error: invalid path tt.z"},
      {"any.k", "bool true"},
      {"x", "string x"},
      // A dataset handle below the top is a reference reached through a
      // slot, which is not followed.
      {"handle.k", "error: invalid path handle.k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The message carries the full path as given, even when the walk stops at an earlier segment.
    EXPECT_EQ(describe(GetValue(dataset, c.path)), c.expected);
    // The model walk over the same data agrees with the dataset walk.
    EXPECT_EQ(describe(GetValue(ContentOf(dataset), c.path)), c.expected);
  }
}

// FindValue shows where GetValue's value lives instead of copying it.
TEST(GetValueTest, FindValuePointsIntoTheData) {
  const DataValue dataset = sampleDataset();
  // This refers to the map owned by the dataset, so the addresses compared below are those of the
  // stored values.
  const DataValue::Map& top = *dataset.AsDataset();
  auto slot = FindValue(dataset, "a.1.b");
  ASSERT_TRUE(slot.has_value());
  // Comparing addresses rather than contents proves that no copy was made.
  EXPECT_EQ(slot->value, &top.at("a").AsList()[1].AsMap().at("b"));
  EXPECT_EQ(slot->text, nullptr);
  auto element = FindValue(dataset, "tt.k");
  ASSERT_TRUE(element.has_value());
  // A text-to-text map holds plain strings, so there is no DataValue to point at. The slot then
  // carries the string in "text" and leaves "value" null, the reverse of the case above.
  EXPECT_EQ(element->text, &top.at("tt").AsTextTextMap().at("k"));
  EXPECT_EQ(element->value, nullptr);
  EXPECT_EQ(FindValue(dataset, "a.2.b").error().message, "invalid path a.2.b");
}

// Keys are compared in the map's own byte order: keys that share long
// prefixes, differ only in bytes above 0x7f or in length are all found, and
// keys that are not there are not.
TEST(GetValueTest, FindsEveryKeyOfALargeMap) {
  std::vector<std::string> keys;
  const std::string prefixes[] = {"", "struct-a-id-_", "struct-a-id-_virtual-", "\xff\x80", "id10"};
  // The fixed seed gives the same keys on every run, so the index printed by a failure can be
  // traced back. The arithmetic is unsigned and wraps around.
  std::uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1664525 + 1013904223; };
  for (const std::string& prefix : prefixes) {
    for (int i = 0; i < 120; ++i) {
      std::string key = prefix;
      // Appends 0 to 11 bytes, each the top byte of a new number, so bytes above 0x7f and zero
      // bytes can occur. With a length of 0 the key is the bare prefix, which for the first prefix
      // is the empty key.
      for (std::uint32_t n = next() % 12; n > 0; --n) key += static_cast<char>(next() >> 24);
      keys.push_back(std::move(key));
    }
  }
  DataValue::Map map;
  // Stores the keys at even positions and leaves the odd ones out as probes for absence. Repeated
  // keys do no harm, since the value stored is the key itself.
  for (std::size_t i = 0; i < keys.size(); i += 2) map.insert_or_assign(keys[i], DataValue::Text(keys[i]));
  const DataValue root = DataValue::AnyMap(map);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string& key = keys[i];
    // A dot would split the key into several segments, so such a key cannot be reached as a path
    // of one segment.
    if (key.find('.') != std::string::npos) continue;
    // The map is asked instead of the position, because a key at an odd position may equal one
    // that was stored.
    const bool present = map.contains(key);
    auto found = GetValue(root, key);
    ASSERT_EQ(found.has_value(), present) << "key " << i;
    if (present) {
      EXPECT_EQ(found->AsText(), key);
    }
  }
}

// A list can be the root, in which case the first segment is an index. Null and a handle to no map
// fail like a missing key.
TEST(GetValueTest, RootsThatAreNotMaps) {
  EXPECT_EQ(describe(GetValue(DataValue::Null(), "a")), "error: invalid path a");
  EXPECT_EQ(describe(GetValue(DataValue::Null(), "")), "error: invalid path ");
  EXPECT_EQ(describe(GetValue(DataValue::DatasetHandle(nullptr), "a")), "error: invalid path a");
  const DataValue list = DataValue::FromList({DataValue::Text("first")});
  EXPECT_EQ(describe(GetValue(list, "0")), "string first");
  EXPECT_EQ(describe(GetValue(list, "1")), "error: invalid path 1");
  // The empty path is one empty segment, so it finds a value when the root map has an empty key.
  const DataValue empty = DataValue::TextMap({{"", DataValue::Integer(5)}});
  EXPECT_EQ(describe(GetValue(empty, "")), "int64 5");
}

// ---- A small declared model -------------------------------------------------

struct Leaf {
  // The fields cover the target kinds of the conversion table: text, bool, signed and unsigned
  // integers, two float widths and a list.
  std::string Specification;
  bool Flag = false;
  Int Count = 0;
  // Eight bits wide, so that storing 300 shows the wrap to 44 (300 - 256).
  std::int8_t Small = 0;
  std::uint8_t Byte = 0;
  double Ratio = 0;
  float Narrow = 0;
  std::vector<std::string> Names;
  // Declared below as "hidden" with private visibility. Its initial text lets a test see that a
  // refused write left it unchanged.
  std::string hidden_ = "secret";

  // The type object is a function-local static, built on first use and then shared. The setter
  // compares types by address, so a type needs one object for the whole program.
  static const Type& ModelType() {
    static const RecordType type = RecordType::Declare<Leaf>(
        "Leaf", {Member<&Leaf::Specification>("Specification"), Member<&Leaf::Flag>("Flag"),
                 Member<&Leaf::Count>("Count"), Member<&Leaf::Small>("Small"), Member<&Leaf::Byte>("Byte"),
                 Member<&Leaf::Ratio>("Ratio"), Member<&Leaf::Narrow>("Narrow"),
                 Member<&Leaf::Names>("Names"), Member<&Leaf::hidden_>("hidden", "", Visibility::Private)});
    return type;
  }
};

// Adds a level between Tree and Leaf, so that paths pass through nested records before the last
// segment.
struct Branch {
  Leaf Sync;
  static const Type& ModelType() {
    static const RecordType type = RecordType::Declare<Branch>("Branch", {Member<&Branch::Sync>("Sync")});
    return type;
  }
};

// The root of the model tests. Beside nested records it has a map with record entries, a reference
// that starts as null, a dynamic slot, a fixed-size array and a private branch, each of which
// takes a different way through the walks.
struct Tree {
  Branch HTML;
  std::map<std::string, Leaf> Entries;
  Leaf* Pointer = nullptr;
  DataValue Any;
  std::array<Int, 2> Pair{};
  Branch private_;

  static const Type& ModelType() {
    static const RecordType type = RecordType::Declare<Tree>(
        "Tree", {Member<&Tree::HTML>("HTML"), Member<&Tree::Entries>("Entries"),
                 Member<&Tree::Pointer>("Pointer"), Member<&Tree::Any>("Any"), Member<&Tree::Pair>("Pair"),
                 Member<&Tree::private_>("private", "", Visibility::Private)});
    return type;
  }
};

std::string errorOf(const Status& status) { return status ? "ok" : status.error().message; }

// SetValue through a reference to `tree`.
Status set(Tree& tree, std::string_view path, const Value& newValue) {
  // The walk treats what lies behind a reference as settable. The local pointer has to live only
  // until SetValue returns, since the change lands in the tree itself.
  Tree* reference = &tree;
  return SetValue(ValueOf(reference), path, newValue);
}

TEST(SetValueTest, RecordFields) {
  Tree tree;
  // Two elements make index 0 valid and index 3 out of range in the table below.
  tree.HTML.Sync.Names = {"a", "b"};
  const std::string file = "sync.yaml";
  EXPECT_EQ(errorOf(set(tree, "HTML.Sync.Specification", ValueOf(file))), "ok");
  EXPECT_EQ(tree.HTML.Sync.Specification, "sync.yaml");

  // The null Pointer fails in two ways. As the container of the last segment it is an invalid
  // path; when a further segment follows, the step through it reports the unsupported type *Leaf.
  // An array as container is refused even for a valid index, as "Pair.0" shows.
  const struct {
    const char* path;
    const char* expected;
  } failures[] = {
      {"HTML.Nope.Specification", "invalid path HTML.Nope.Specification"},
      {"HTML.Sync", "invalid type for path HTML.Sync: expected Leaf, got string"},
      {"HTML.Sync.Specification.x", "unsupported type string at top of path HTML.Sync.Specification.x"},
      {"HTML.Sync.hidden", "cannot set HTML.Sync.hidden"},
      {"private.Sync.Specification", "cannot set private.Sync.Specification"},
      {"Pointer.Specification", "invalid path Pointer.Specification"},
      {"Pointer.Specification.x", "unsupported type *Leaf at path Pointer.Specification.x"},
      {"Any", "invalid type for path Any: expected interface {}, got string"},
      {"Pair.0", "unsupported type [2]int at top of path Pair.0"},
      {"HTML.Sync.Names.0.x", "unsupported type string at top of path HTML.Sync.Names.0.x"},
      {"HTML.Sync.Names.3", "invalid path HTML.Sync.Names.3"},
      {"", "invalid path "},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.path);
    EXPECT_EQ(errorOf(set(tree, f.path, ValueOf(file))), f.expected);
  }
  EXPECT_EQ(tree.HTML.Sync.hidden_, "secret");

  // A record handed over without a reference cannot be changed.
  EXPECT_EQ(errorOf(SetValue(ValueOf(tree), "HTML.Sync.Specification", ValueOf(file))),
            "cannot set HTML.Sync.Specification");
  // Nothing is never stored.
  EXPECT_EQ(errorOf(set(tree, "HTML.Sync.Specification", Value())),
            "unsupported type string at path HTML.Sync.Specification");
  // Targets behind a reference are settable.
  Leaf pointee;
  // The tree keeps a plain pointer, so the pointee must outlive its use through the tree.
  tree.Pointer = &pointee;
  EXPECT_EQ(errorOf(set(tree, "Pointer.Specification", ValueOf(file))), "ok");
  EXPECT_EQ(pointee.Specification, "sync.yaml");
}

// Each row writes one value into a field of a fresh Leaf. Where the kinds differ, scalar targets
// are set from the value's text form: Integer(1) becomes "1", which parses as true, while
// Float(2.5) becomes "2.5", which is no integer. Integers too wide for the field keep their low
// bits, so 300 gives 44 in Small, and -1 and "257" give 255 and 1 in Byte. A float too large for
// Narrow becomes infinity.
TEST(SetValueTest, ConversionTable) {
  const struct {
    const char* path;
    DataValue newValue;
    const char* expected;  // the field's text form afterwards, or the error
  } cases[] = {
      {"Flag", DataValue::Boolean(true), "true"},
      {"Flag", DataValue::Text("true"), "true"},
      {"Flag", DataValue::Text("F"), "false"},
      {"Flag", DataValue::Text("yes"), "invalid boolean syntax: yes"},
      {"Flag", DataValue::Integer(1), "true"},
      {"Count", DataValue::Integer(42), "42"},
      {"Count", DataValue::Text("-7"), "-7"},
      {"Count", DataValue::Text("0x10"), "invalid integer syntax: 0x10"},
      {"Count", DataValue::Float(2.5), "invalid integer syntax: 2.5"},
      {"Small", DataValue::Integer(300), "44"},
      {"Byte", DataValue::Integer(-1), "255"},
      {"Byte", DataValue::Text("257"), "1"},
      {"Ratio", DataValue::Float(0.25), "0.25"},
      {"Ratio", DataValue::Text("1e3"), "1000"},
      {"Ratio", DataValue::Integer(3), "3"},
      {"Ratio", DataValue::Text("abc"), "invalid number syntax: abc"},
      {"Narrow", DataValue::Float(0.1), "0.1"},
      {"Narrow", DataValue::Float(1e300), "+Inf"},
      {"Specification", DataValue::Text("plain"), "plain"},
      {"Specification", DataValue::Boolean(false), "false"},
      {"Specification", DataValue::Float(1e6), "1e+06"},
      {"Names", DataValue::FromTextList({"a", "b"}), "[a b]"},
      {"Names", DataValue::Text("a"), "unsupported type []string at path HTML.Sync.Names"},
      {"Names", DataValue::FromList({DataValue::Text("a")}),
       "invalid type for path HTML.Sync.Names: expected []string, got slice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " <- " + ToText(c.newValue));
    // A new tree for each row keeps an earlier write from hiding one that did nothing.
    Tree tree;
    const std::string path = std::string("HTML.Sync.") + c.path;
    // The new value presents itself as a DataValue's content does.
    const Value newValue = ContentOf(c.newValue);
    const Status status = set(tree, path, newValue);
    // One expected column serves both outcomes. A row that fails or succeeds against expectation
    // still shows up, because an error message is then compared with a value's text or the other
    // way round.
    if (!status) {
      EXPECT_EQ(status.error().message, c.expected);
      continue;
    }
    Tree* reference = &tree;
    auto read = GetValue(ValueOf(reference), path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(TextForm(*read), c.expected);
  }
}

TEST(SetValueTest, ListsFromReferencesAndOtherListTypes) {
  // A list type of its own with the same element type as Names. The types differ, so the whole
  // list cannot be assigned at once and is copied element by element.
  struct Named : std::vector<std::string> {
    static const Type& ModelType() {
      static const ListType<Named> type("Named");
      return type;
    }
  };
  Tree tree;
  std::vector<std::string> names = {"x", "y"};
  // A reference to a list is accepted as a source and followed one step.
  std::vector<std::string>* reference = &names;
  EXPECT_EQ(errorOf(set(tree, "HTML.Sync.Names", ValueOf(reference))), "ok");
  EXPECT_EQ(tree.HTML.Sync.Names, names);
  Named named;
  named.push_back("z");
  EXPECT_EQ(errorOf(set(tree, "HTML.Sync.Names", ValueOf(named))), "ok");
  // The target held two names before, so this also shows that it shrinks to the source's length.
  EXPECT_EQ(tree.HTML.Sync.Names, std::vector<std::string>{"z"});
}

TEST(SetValueTest, MapEntriesAreReplacedByChangedCopies) {
  Tree tree;
  tree.Entries["k"].Specification = "old";
  const std::string text = "new";
  EXPECT_EQ(errorOf(set(tree, "Entries.k.Specification", ValueOf(text))), "ok");
  EXPECT_EQ(tree.Entries["k"].Specification, "new");

  // Errors of the nested call name the path that remains.
  EXPECT_EQ(errorOf(set(tree, "Entries.k.Nope", ValueOf(text))), "invalid path Nope");
  EXPECT_EQ(errorOf(set(tree, "Entries.k.Specification.x", ValueOf(text))),
            "unsupported type string at top of path Specification.x");
  // The conversion fails inside the copied entry, which is then not stored; the check of Flag
  // below relies on that.
  EXPECT_EQ(errorOf(set(tree, "Entries.k.Flag", ValueOf(text))), "invalid boolean syntax: new");
  EXPECT_EQ(errorOf(set(tree, "Entries.missing.Specification", ValueOf(text))),
            "invalid path Entries.missing.Specification");
  // The failed write to "missing" must not have created an entry.
  EXPECT_EQ(tree.Entries.size(), 1U);
  EXPECT_FALSE(tree.Entries["k"].Flag);

  // The last segment stores into the map, converting the value.
  Leaf leaf;
  leaf.Specification = "stored";
  // A last segment may name a key that is not there yet, whereas an earlier segment must find its
  // entry.
  EXPECT_EQ(errorOf(set(tree, "Entries.added", ValueOf(leaf))), "ok");
  EXPECT_EQ(tree.Entries["added"].Specification, "stored");
  // Text has no conversion to Leaf. This message comes from the map store and names no path.
  EXPECT_EQ(errorOf(set(tree, "Entries.added", ValueOf(text))), "value type mismatch");
}

TEST(SetValueTest, DataValueRoots) {
  DataValue map = DataValue::TextMap({{"inner", DataValue::TextMap({})}});
  EXPECT_EQ(errorOf(SetValue(map, "k", DataValue::Integer(3))), "ok");
  EXPECT_EQ(ToText(map), "map[inner:map[] k:3]");
  // Storing null keeps the key with a nil value; it does not remove the entry. A record field, by
  // contrast, refuses nothing as a new value.
  EXPECT_EQ(errorOf(SetValue(map, "k", DataValue::Null())), "ok");
  EXPECT_EQ(ToText(map), "map[inner:map[] k:<nil>]");
  // An entry is set inside a copy handed on in a slot, which only a record
  // behind a reference lets through.
  EXPECT_EQ(errorOf(SetValue(map, "inner.x", DataValue::Text("v"))),
            "invalid type for path x: expected interface {}, got string");
  // The entry "k" now holds null, so it counts as missing when the walk has to go through it.
  EXPECT_EQ(errorOf(SetValue(map, "k.x", DataValue::Text("v"))), "invalid path k.x");

  // A dataset handle is a reference to its map: every holder sees the change.
  auto shared = std::make_shared<DataValue::Map>();
  DataValue handle = DataValue::DatasetHandle(shared);
  EXPECT_EQ(errorOf(SetValue(handle, "loop", DataValue::Text("item"))), "ok");
  EXPECT_EQ(ToText(DataValue::DatasetHandle(shared)), "map[loop:item]");
  // The root is a reference to the map here, and the step for earlier segments enters lists and
  // records behind a reference but not maps. A handle therefore takes paths of one segment.
  EXPECT_EQ(errorOf(SetValue(handle, "loop.x", DataValue::Text("item"))),
            "unsupported type *map[string]interface {} at path loop.x");

  // The elements of this map are plain text, so an integer is refused and the "v" stored before
  // stays.
  DataValue texts = DataValue::FromTextTextMap({});
  EXPECT_EQ(errorOf(SetValue(texts, "k", DataValue::Text("v"))), "ok");
  EXPECT_EQ(errorOf(SetValue(texts, "k", DataValue::Integer(1))), "value type mismatch");
  EXPECT_EQ(ToText(texts), "map[k:v]");

  DataValue nothing;
  EXPECT_EQ(errorOf(SetValue(nothing, "k", DataValue::Text("v"))), "invalid path k");
  // A root that is not a map is wrapped in a reference before the walk, but the error still names
  // the type behind it.
  DataValue number = DataValue::Integer(1);
  EXPECT_EQ(errorOf(SetValue(number, "k", DataValue::Text("v"))), "unsupported type int at top of path k");
  // The index is valid, yet the element is a dynamic slot, and the setter does not replace the
  // content of a slot.
  DataValue list = DataValue::FromList({DataValue::Integer(1)});
  EXPECT_EQ(errorOf(SetValue(list, "0", DataValue::Text("v"))),
            "invalid type for path 0: expected interface {}, got string");
}

// A section held as records walks like the plain map of maps it stands
// for: the same values, the same errors, through both walks, and a change
// set into it.
constexpr std::array<std::string_view, 2> kRecordFields = {"alt", "id"};

// Builds the same section in both forms and puts the one asked for under "images", so that any
// difference in behaviour comes from the form alone.
DataValue recordsDataset(bool asRecords) {
  DataValue::Records records(kRecordFields);
  DataValue::Map plain;
  // The repeated id checks that a later record replaces an earlier one, as insert_or_assign does
  // in the plain map. The suffix " again" marks the later one.
  for (const char* id : {"one", "two", "one"}) {
    std::string alt = std::string("alt of ") + id + (plain.contains(id) ? " again" : "");
    std::string copy = id;
    // The plain map takes its texts before Add is handed non-const pointers to the same strings,
    // so nothing Add does to them can reach the plain map.
    plain.insert_or_assign(id, DataValue::AnyMap({{"alt", DataValue::Text(alt)}, {"id", DataValue::Text(copy)}}));
    // The texts stand in the order of kRecordFields: "alt", then "id".
    const std::array<std::string*, 2> texts = {&alt, &copy};
    records.Add(id, texts);
  }
  DataValue::Map top;
  top.emplace("images", asRecords ? DataValue::FromRecords(std::move(records)) : DataValue::AnyMap(plain));
  return DataValue::DatasetHandle(std::make_shared<DataValue::Map>(std::move(top)));
}

// Besides paths that are found, the list has a missing id, a missing field, a step below a text
// and empty segments, since the errors must match too.
TEST(GetValueTest, RecordsWalkLikeTheirMap) {
  const DataValue records = recordsDataset(true);
  DataValue plain = recordsDataset(false);
  for (const char* path : {"images.one.alt", "images.two.id", "images.one", "images", "images.three.alt",
                           "images.one.title", "images.one.alt.x", "images..alt", "images.one.", "images.one.id"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(describe(GetValue(records, path)), describe(GetValue(plain, path)));
    EXPECT_EQ(describe(GetValue(ContentOf(records), path)), describe(GetValue(ContentOf(plain), path)));
  }
  // The comparisons above would also pass if both forms were wrong in the same way, so one value
  // is checked outright.
  EXPECT_EQ(describe(GetValue(records, "images.one.alt")), "string alt of one again");

  DataValue changed = recordsDataset(true);
  // Requires the same outcome from both forms, whether success or error, and then the same section
  // afterwards.
  EXPECT_EQ(errorOf(SetValue(changed, "images.two.alt", DataValue::Text("new"))),
            errorOf(SetValue(plain, "images.two.alt", DataValue::Text("new"))));
  EXPECT_EQ(describe(GetValue(changed, "images")), describe(GetValue(plain, "images")));
}

TEST(GetValueTest, ModelReads) {
  Tree tree;
  tree.HTML.Sync.Specification = "data.yaml";
  tree.Any = DataValue::TextMap({{"k", DataValue::Null()}});
  Tree* reference = &tree;
  const Value root = ValueOf(reference);
  EXPECT_EQ(describe(GetValue(root, "HTML.Sync.Specification")), "string data.yaml");
  EXPECT_EQ(describe(GetValue(root, "HTML.Sync.hidden")), "error: invalid path HTML.Sync.hidden");
  // A non-public field may be walked through; only the last one counts.
  EXPECT_EQ(describe(GetValue(root, "private.Sync.Specification")), "string ");
  EXPECT_EQ(describe(GetValue(root, "Pointer")), "unconvertible");
  EXPECT_EQ(describe(GetValue(root, "Pointer.Specification")), "error: invalid path Pointer.Specification");
  // The walk goes on through the dynamic slot into the map it holds, and a null found there is a
  // value, not an error.
  EXPECT_EQ(describe(GetValue(root, "Any.k")), "nil <nil>");
  // Array elements can be read by index, although "Pair.0" cannot be set.
  EXPECT_EQ(describe(GetValue(root, "Pair.1")), "int64 0");
  EXPECT_EQ(describe(GetValue(root, "Pair.2")), "error: invalid path Pair.2");
  EXPECT_EQ(describe(GetValue(Value(), "a")), "error: invalid path a");
}

}  // namespace
}  // namespace zarn::pathaccess

/*
 * Follows a path, one segment at a time, through nested data and gives what it ends at. There are
 * two walks: FindValue goes through a DataValue and yields pointers, which the first GetValue
 * copies out, and the second GetValue goes through a typed Value and yields a view that keeps
 * track of whether it may be set. Both use IndexIn for list positions, follow a reference only one
 * level, and answer a failed step with the same error for the whole path.
 */
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "libraries/utilities/pathaccess/pathaccess.h"
#include "libraries/utilities/pathaccess/segments.h"

namespace zarn::pathaccess {

namespace {

std::unexpected<Error> invalidPath(std::string_view path) {
  return Fail("invalid path " + std::string(path), kInvalidPathError);
}

// Passes the view on without building a std::string, so the map's find must accept a
// std::string_view.
template <class Map>
auto findKey(const Map& map, std::string_view key) {
  return map.find(key);
}

const Field* findField(const Type& record, std::string_view name) {
  for (const Field& field : record.Fields()) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

}  // namespace

// Takes an optional sign and decimal digits, and gives nothing for other text or a position
// outside the list. With length 3, "+2" and "002" give 2, "3" gives nothing, and "-0" gives 0.
std::optional<std::size_t> IndexIn(std::string_view segment, std::size_t length) {
  std::string_view digits = segment;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;  // magnitude of the most negative int64
  std::uint64_t magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Compared before multiplying, so the next line cannot wrap.
    if (magnitude > (kLimit - digit) / 10) return std::nullopt;  // beyond the int64 range
    magnitude = magnitude * 10 + digit;
  }
  if (negative) {
    return magnitude == 0 && length > 0 ? std::optional<std::size_t>(0) : std::nullopt;
  }
  if (magnitude >= length) return std::nullopt;
  return static_cast<std::size_t>(magnitude);
}

// The dataset walk: the states are a DataValue (the root, or a slot inside a
// list or map) or a text element of a text list or a text-valued map.
Result<FoundValue> FindValue(const DataValue& root, std::string_view path) {
  const DataValue* slot = nullptr;    // the current slot (or the root, at the top)
  const std::string* text = nullptr;  // the current text element
  bool atTop = true;
  SegmentReader segments(path);
  std::string_view segment;
  while (segments.Next(segment)) {
    // A text has nothing inside it, so a segment after one makes the path invalid.
    if (text != nullptr) return invalidPath(path);
    const DataValue& content = atTop ? root : *slot;
    const DataValue::Map* map = nullptr;
    switch (content.kind()) {
      case DataValue::Kind::Dataset:
        // A reference is followed one level: from the top, not from a slot.
        if (!atTop || !content.AsDataset()) return invalidPath(path);
        map = content.AsDataset().get();
        break;
      case DataValue::Kind::AnyMap:
      case DataValue::Kind::TextMap:
        if (const DataValue::Records* records = content.AsRecords()) {
          // A row's texts are read where they are; a path that ends at a
          // row gets it from the map form.
          const std::size_t row = records->Find(segment);
          // Find settles whether the row exists, and the lookup in the map form below goes
          // unchecked, so both must hold the same rows.
          if (row == DataValue::Records::kNoRow) return invalidPath(path);
          // Set here because both `continue` statements skip the assignment at the end of the
          // loop.
          atTop = false;
          std::string_view field;
          if (!segments.Next(field)) {
            slot = &records->AsMap().find(segment)->second;
            continue;
          }
          text = records->Text(row, field);
          if (text == nullptr) return invalidPath(path);
          continue;
        }
        map = &content.AsMap();
        break;
      case DataValue::Kind::TextTextMap: {
        const auto& texts = content.AsTextTextMap();
        auto found = findKey(texts, segment);
        if (found == texts.end()) return invalidPath(path);
        text = &found->second;
        break;
      }
      case DataValue::Kind::List: {
        const auto& list = content.AsList();
        auto index = IndexIn(segment, list.size());
        if (!index) return invalidPath(path);
        slot = &list[*index];
        break;
      }
      case DataValue::Kind::TextList: {
        const auto& texts = content.AsTextList();
        auto index = IndexIn(segment, texts.size());
        if (!index) return invalidPath(path);
        text = &texts[*index];
        break;
      }
      default:
        return invalidPath(path);
    }
    // Shared by the dataset and plain map cases; the other cases have set `slot` or `text` already
    // and leave `map` null.
    if (map != nullptr) {
      auto found = findKey(*map, segment);
      if (found == map->end()) return invalidPath(path);
      slot = &found->second;
    }
    atTop = false;
  }
  if (text != nullptr) return FoundValue{nullptr, text};
  return FoundValue{slot, nullptr};
}

Result<DataValue> GetValue(const DataValue& root, std::string_view path) {
  auto found = FindValue(root, path);
  if (!found) return std::unexpected(std::move(found.error()));
  if (found->text != nullptr) return DataValue::Text(*found->text);
  return *found->value;
}

Result<Value> GetValue(const Value& root, std::string_view path) {
  Value current = root;
  // Only the last step counts: a path may pass through a private field but not end at one.
  bool privateField = false;
  SegmentReader segments(path);
  std::string_view segment;
  while (segments.Next(segment)) {
    if (current.IsNothing()) return invalidPath(path);
    if (current.kind() == Kind::Reference || current.kind() == Kind::Slot) {
      // A slot that holds a reference becomes that reference, which the switch refuses; a null
      // slot becomes nothing and is refused the same way.
      current = current.type().Target(current.address());  // one level only
    }
    privateField = false;
    switch (current.kind()) {
      case Kind::Map: {
        const Value entry = current.type().Lookup(current.address(), segment);
        if (entry.IsNothing()) return invalidPath(path);
        current = entry;
        break;
      }
      case Kind::List:
      case Kind::Array: {
        const Type& type = current.type();
        auto index = IndexIn(segment, type.Length(current.address()));
        if (!index) return invalidPath(path);
        // List elements are settable whatever the list's own view says; array elements take it
        // from the array.
        const bool settable = current.kind() == Kind::List || current.settable();
        current = Value(type.ElementType(), type.Element(current.address(), *index), settable);
        break;
      }
      case Kind::Record: {
        const Field* field = findField(current.type(), segment);
        if (field == nullptr) return invalidPath(path);
        privateField = !field->isPublic;
        // Once a private field is passed, records and arrays nested directly in it stay
        // unsettable.
        current =
            Value(field->type(), field->access(current.address()), current.settable() && field->isPublic);
        break;
      }
      default:
        return invalidPath(path);
    }
  }
  if (current.IsNothing() || privateField) return invalidPath(path);
  // A null slot at the end is a success with a Value that is nothing, unlike a missing key, which
  // is an error.
  if (current.kind() == Kind::Slot) return current.type().Target(current.address());
  return current;
}

}  // namespace zarn::pathaccess

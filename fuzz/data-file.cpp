// Fuzz target: read the input as a data file. A storage that reads must
// write (or refuse with an error), and what is written must read back as
// the same records and write to the same text again. Numbers of a
// translation block are written in their shortest form, so an integral
// float comes back as the integer of that text (52.0 as 52), and nested keys
// that were not texts come back as texts. The direct reader
// must decline or give exactly the general reader's records, on the input
// and on what was written. A mismatch traps.
#include <cstddef>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "libraries/utilities/value/data-value.h"
#include "source/types/page-data-direct.h"
#include "source/types/page-data.h"

namespace {

using zarn::DataValue;

// The value with every NaN (which equals nothing, itself included) as a
// text that no reader makes, so that two readings compare equal.
DataValue comparable(const DataValue& value) {
  switch (value.kind()) {
    case DataValue::Kind::Float:
      return std::isnan(value.AsFloat()) ? DataValue::Text(std::string("\0NaN", 4)) : value;
    case DataValue::Kind::List: {
      DataValue::List items;
      for (const DataValue& item : value.AsList()) items.push_back(comparable(item));
      return DataValue::FromList(std::move(items));
    }
    case DataValue::Kind::AnyMap:
    case DataValue::Kind::TextMap: {
      DataValue::Map members;
      for (const auto& [key, member] : value.AsMap()) members.emplace(key, comparable(member));
      return value.kind() == DataValue::Kind::AnyMap ? DataValue::AnyMap(std::move(members))
                                                     : DataValue::TextMap(std::move(members));
    }
    default:
      return value;
  }
}

zarn::types::PageDataStorage comparable(zarn::types::PageDataStorage storage) {
  for (auto& [key, page] : storage) {
    for (zarn::types::Translations& block : page.Translations) block.KeyValues = comparable(block.KeyValues);
  }
  return storage;
}

// Traps when the direct reader takes a text and reads it differently.
void checkDirect(std::string_view text) {
  const std::optional<zarn::types::PageDataStorage> direct = zarn::types::ReadPageDataStorageDirect(text);
  if (!direct) return;
  const zarn::Result<zarn::types::PageDataStorage> general = zarn::types::ReadPageDataStorageGeneral(text);
  if (!general || comparable(*general) != comparable(*direct)) __builtin_trap();
}

// The value as it reads back after writing: a float whose shortest form is
// an integer that fits becomes that integer (negative zero is written so
// that it stays a float). Values nest at most as deep as
// the reader allows.
DataValue asWritten(const DataValue& value) {
  switch (value.kind()) {
    case DataValue::Kind::Float: {
      if (value.AsFloat() == 0 && std::signbit(value.AsFloat())) return value;
      const std::string text = zarn::FormatFloatJson(value.AsFloat());
      std::int64_t integer = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
      if (error == std::errc() && end == text.data() + text.size()) return DataValue::Integer(integer);
      return value;
    }
    case DataValue::Kind::List: {
      DataValue::List items;
      for (const DataValue& item : value.AsList()) items.push_back(asWritten(item));
      return DataValue::FromList(std::move(items));
    }
    case DataValue::Kind::AnyMap:
    case DataValue::Kind::TextMap: {
      DataValue::Map members;
      for (const auto& [key, member] : value.AsMap()) members.emplace(key, asWritten(member));
      // Keys are written as texts, so a mapping read with keys that were
      // not (1, true, ~) comes back as one with text keys.
      return DataValue::TextMap(std::move(members));
    }
    default:
      return value;
  }
}

zarn::types::PageDataStorage asWritten(zarn::types::PageDataStorage storage) {
  for (auto& [key, page] : storage) {
    for (zarn::types::Translations& block : page.Translations) block.KeyValues = asWritten(block.KeyValues);
  }
  return storage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkDirect(input);
  zarn::Result<zarn::types::PageDataStorage> storage = zarn::types::ReadPageDataStorage(input);
  if (!storage) return 0;
  zarn::Result<std::string> written = zarn::types::WritePageDataStorage(*storage);
  if (!written) return 0;
  checkDirect(*written);
  zarn::Result<zarn::types::PageDataStorage> again = zarn::types::ReadPageDataStorage(*written);
  if (!again || comparable(*again) != comparable(asWritten(*storage))) __builtin_trap();
  zarn::Result<std::string> rewritten = zarn::types::WritePageDataStorage(*again);
  if (!rewritten || *rewritten != *written) __builtin_trap();
  return 0;
}

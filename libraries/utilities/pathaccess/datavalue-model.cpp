// How a DataValue presents itself in the value model: a DataValue is a slot
// whose content is a boolean, a machine-width integer, a 64-bit float, a text,
// a list of slots, a list of texts, a map from text keys to slots or texts, or
// (for a dataset handle) a reference to the shared map. Null is an empty slot.
#include <cassert>

#include "libraries/utilities/pathaccess/model.h"

namespace zarn::pathaccess {

namespace {

// The content of a slot that holds a scalar: the storage is the DataValue.
class DataScalarType final : public NativeType<DataValue> {
 public:
  DataScalarType(Kind kind, std::string_view name) : NativeType<DataValue>(kind), name_(name) {}
  std::string Name() const override { return std::string(name_); }
  const DataValue* AsDataValue(const void* object) const override { return &get(object); }

  bool GetBool(const void* object) const override { return get(object).AsBoolean(); }
  void SetBool(void* object, bool value) const override { get(object) = DataValue::Boolean(value); }
  std::int64_t GetInt(const void* object) const override { return get(object).AsInteger(); }
  void SetInt(void* object, std::int64_t value) const override { get(object) = DataValue::Integer(value); }
  std::uint64_t GetUint(const void* object) const override {
    return static_cast<std::uint64_t>(get(object).AsInteger());
  }
  double GetFloat(const void* object) const override {
    const DataValue& value = get(object);
    return value.kind() == DataValue::Kind::Float ? value.AsFloat() : static_cast<double>(value.AsInteger());
  }
  void SetFloat(void* object, double value) const override { get(object) = DataValue::Float(value); }
  std::string_view GetText(const void* object) const override { return get(object).AsText(); }
  void SetText(void* object, std::string_view value) const override {
    get(object) = DataValue::Text(std::string(value));
  }

 private:
  std::string_view name_;
};

const DataScalarType& boolContent() {
  static const DataScalarType type(Kind::Bool, "bool");
  return type;
}
const DataScalarType& intContent() {
  static const DataScalarType type(Kind::Int, "int");
  return type;
}
const DataScalarType& floatContent() {
  static const DataScalarType type(Kind::Float64, "float64");
  return type;
}
const DataScalarType& textContent() {
  static const DataScalarType type(Kind::Text, "string");
  return type;
}
// Maps with keys of any kind hold the same C++ map; only the name differs.
const Type& anyMapType() {
  static const MapType<DataValue::Map> type("map[interface {}]interface {}");
  return type;
}

class DataValueTypeImpl final : public NativeType<DataValue> {
 public:
  DataValueTypeImpl() : NativeType<DataValue>(Kind::Slot) {}
  std::string Name() const override { return "interface {}"; }
  const DataValue* AsDataValue(const void* object) const override { return &get(object); }

  // Content views are not settable (a slot's content is replaced whole).
  Value Target(void* object) const override {
    DataValue& value = get(object);
    switch (value.kind()) {
      case DataValue::Kind::Null:
        return {};
      case DataValue::Kind::Boolean:
        return Value(boolContent(), object, false);
      case DataValue::Kind::Integer:
        return Value(intContent(), object, false);
      case DataValue::Kind::Float:
        return Value(floatContent(), object, false);
      case DataValue::Kind::Text:
        return Value(textContent(), object, false);
      case DataValue::Kind::List:
        return Value(TypeOf<DataValue::List>(), &value.MutableList(), false);
      case DataValue::Kind::TextList:
        return Value(TypeOf<DataValue::TextList>(), const_cast<DataValue::TextList*>(&value.AsTextList()),
                     false);
      case DataValue::Kind::AnyMap:
        return Value(anyMapType(), &value.MutableMap(), false);
      case DataValue::Kind::TextMap:
        return Value(TypeOf<DataValue::Map>(), &value.MutableMap(), false);
      case DataValue::Kind::TextTextMap:
        return Value(TypeOf<DataValue::TextTextMap>(),
                     const_cast<DataValue::TextTextMap*>(&value.AsTextTextMap()), false);
      case DataValue::Kind::Dataset:
        return Value(TypeOf<DataValue::Dataset>(), const_cast<DataValue::Dataset*>(&value.AsDataset()),
                     false);
    }
    return {};
  }

  bool SetContent(void* object, const Value& content) const override {
    DataValue converted;
    if (!ToDataValue(content, converted)) return false;
    get(object) = std::move(converted);
    return true;
  }
};

}  // namespace

namespace detail {

const Type& DataValueType() {
  static const DataValueTypeImpl type;
  return type;
}

}  // namespace detail

Value ContentOf(const DataValue& value) {
  return detail::DataValueType().Target(const_cast<DataValue*>(&value));
}

}  // namespace zarn::pathaccess

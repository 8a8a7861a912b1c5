/*
 * Implements the built-in scalar types of the value model and the generic operations on top of
 * them. A Value pairs an address with a Type, and the Type object, here one static instance for
 * each C++ type, reads and writes the memory at that address. TextForm, ToDataValue and
 * ConvertInto choose by kind and then call the accessors that kind offers; the base Type answers
 * the others with an assertion. Composite values are handled by recursion through elements,
 * entries, fields and slot targets, except that storage which is already a DataValue is taken
 * whole through AsDataValue.
 */
#include "libraries/utilities/pathaccess/model.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>

namespace zarn::pathaccess {

namespace {

// Indexed by the number of the Kind, so the names must stand in the order of the enum. The
// assertion below compares only the lengths and would miss two swapped names.
constexpr std::string_view kKindNames[] = {
    "invalid", "bool",  "int",    "int8",   "int16",  "int32",   "int64",
    "uint",    "uint8", "uint16", "uint32", "uint64", "float32", "float64",
    "string",  "slice", "array",  "map",    "struct", "ptr",     "interface",
};
static_assert(std::size(kKindNames) == static_cast<std::size_t>(Kind::Slot) + 1);

// A call the type does not offer: the caller broke the kind contract.
void notOffered() { assert(false && "operation not offered by this type"); }

// Floats narrowed like the hardware would: out-of-range values become
// infinities instead of undefined behaviour.
float toFloat32(double value) {
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(value);
}

// Cuts off the fraction and clamps to the range of T; NaN gives 0. For std::int64_t, 2.9 gives 2
// and 1e30 the maximum; for std::uint64_t, -5 gives 0.
template <class T>
T saturate(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  // The int64 maximum, 2^63 - 1, becomes 2^63 as a double. The comparison has to include equality,
  // or 2^63 itself would reach the cast, which is undefined for a value out of range.
  if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

class BoolTypeImpl final : public NativeType<bool> {
 public:
  BoolTypeImpl() : NativeType<bool>(Kind::Bool) {}
  std::string Name() const override { return "bool"; }
  bool GetBool(const void* object) const override { return get(object); }
  void SetBool(void* object, bool value) const override { get(object) = value; }
};

class TextTypeImpl final : public NativeType<std::string> {
 public:
  TextTypeImpl() : NativeType<std::string>(Kind::Text) {}
  std::string Name() const override { return "string"; }
  // The view points into the stored string and is good only until that string changes.
  std::string_view GetText(const void* object) const override { return get(object); }
  void SetText(void* object, std::string_view value) const override { get(object).assign(value); }
};

// Each number type offers signed, unsigned and floating accessors alike, whatever its own kind.
// ConvertInto depends on this when it asks an integer for GetFloat or a signed number for GetUint.
// The name is kept as a view, so its characters must outlive the type, as the string literals
// passed below do.
template <class T>
class ScalarTypeImpl final : public NativeType<T> {
 public:
  ScalarTypeImpl(Kind kind, std::string_view name) : NativeType<T>(kind), name_(name) {}
  std::string Name() const override { return std::string(name_); }
  std::int64_t GetInt(const void* object) const override {
    return static_cast<std::int64_t>(this->get(object));
  }
  // In an integer type, a value that does not fit wraps: 300 stored in a std::uint8_t becomes 44.
  void SetInt(void* object, std::int64_t value) const override { this->get(object) = static_cast<T>(value); }
  std::uint64_t GetUint(const void* object) const override {
    return static_cast<std::uint64_t>(this->get(object));
  }
  void SetUint(void* object, std::uint64_t value) const override {
    this->get(object) = static_cast<T>(value);
  }
  double GetFloat(const void* object) const override { return static_cast<double>(this->get(object)); }
  void SetFloat(void* object, double value) const override {
    if constexpr (std::is_same_v<T, float>) {
      this->get(object) = toFloat32(value);
    } else {
      // Also serves double, where the cast changes nothing. For an integer T the value must
      // already lie in its range, since the cast is undefined otherwise.
      this->get(object) = static_cast<T>(value);
    }
  }

 private:
  std::string_view name_;
};

// Shortest digits that read back as the same float32, in the general form.
std::string formatFloat32(float value) {
  // Prints the shortest float32 digits, reads them back as a double and formats that. The float
  // nearest 0.1 gives "0.1", where widening it directly would give 0.10000000149011612.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  double widened = 0;
  std::from_chars(buffer, result.ptr, widened);
  return std::isfinite(value) ? FormatFloatShortest(widened) : FormatFloatShortest(value);
}

std::string formatInt(std::int64_t value) { return std::to_string(value); }

}  // namespace

namespace detail {

// The static is built at the first call, and its address stands for the type: ConvertInto takes
// two types as equal when they are the same object.
const Type& BoolType() {
  static const BoolTypeImpl type;
  return type;
}

const Type& TextType() {
  static const TextTypeImpl type;
  return type;
}

#define ZARN_SCALAR_TYPE(T, KIND, NAME)              \
  template <>                                        \
  const Type& ScalarType<T>() {                      \
    static const ScalarTypeImpl<T> type(KIND, NAME); \
    return type;                                     \
  }
ZARN_SCALAR_TYPE(Int, Kind::Int, "int")
ZARN_SCALAR_TYPE(std::int8_t, Kind::Int8, "int8")
ZARN_SCALAR_TYPE(std::int16_t, Kind::Int16, "int16")
ZARN_SCALAR_TYPE(std::int32_t, Kind::Int32, "int32")
ZARN_SCALAR_TYPE(std::int64_t, Kind::Int64, "int64")
ZARN_SCALAR_TYPE(Uint, Kind::Uint, "uint")
ZARN_SCALAR_TYPE(std::uint8_t, Kind::Uint8, "uint8")
ZARN_SCALAR_TYPE(std::uint16_t, Kind::Uint16, "uint16")
ZARN_SCALAR_TYPE(std::uint32_t, Kind::Uint32, "uint32")
ZARN_SCALAR_TYPE(std::uint64_t, Kind::Uint64, "uint64")
ZARN_SCALAR_TYPE(float, Kind::Float32, "float32")
ZARN_SCALAR_TYPE(double, Kind::Float64, "float64")
#undef ZARN_SCALAR_TYPE

}  // namespace detail

std::string_view KindName(Kind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// The range tests need the kinds from Int to Int64, and from Uint to Uint64, to follow one another
// in the enum with no others between them.
bool IsSignedKind(Kind kind) { return kind >= Kind::Int && kind <= Kind::Int64; }
bool IsUnsignedKind(Kind kind) { return kind >= Kind::Uint && kind <= Kind::Uint64; }
bool IsFloatKind(Kind kind) { return kind == Kind::Float32 || kind == Kind::Float64; }

std::string PrefixedName(std::string_view prefix, const Type& type) {
  std::string name(prefix);
  name += type.Name();
  return name;
}

Kind Value::kind() const { return type_ == nullptr ? Kind::Nothing : type_->kind(); }

// ---- Operations a type does not offer --------------------------------------

bool Type::GetBool(const void*) const {
  // With NDEBUG the assertion vanishes and the call gives a neutral result; the setters then leave
  // the object unchanged.
  notOffered();
  return false;
}
void Type::SetBool(void*, bool) const { notOffered(); }
std::int64_t Type::GetInt(const void*) const {
  notOffered();
  return 0;
}
void Type::SetInt(void*, std::int64_t) const { notOffered(); }
std::uint64_t Type::GetUint(const void*) const {
  notOffered();
  return 0;
}
void Type::SetUint(void*, std::uint64_t) const { notOffered(); }
double Type::GetFloat(const void*) const {
  notOffered();
  return 0;
}
void Type::SetFloat(void*, double) const { notOffered(); }
std::string_view Type::GetText(const void*) const {
  notOffered();
  return {};
}
void Type::SetText(void*, std::string_view) const { notOffered(); }
const Type& Type::ElementType() const {
  notOffered();
  return detail::TextType();
}
std::size_t Type::Length(const void*) const {
  notOffered();
  return 0;
}
void* Type::Element(void*, std::size_t) const {
  notOffered();
  return nullptr;
}
void Type::Resize(void*, std::size_t) const { notOffered(); }
const Type& Type::KeyType() const {
  notOffered();
  return detail::TextType();
}
Value Type::Lookup(void*, std::string_view) const {
  notOffered();
  return {};
}
void Type::Store(void*, std::string_view, void*) const { notOffered(); }
void Type::VisitEntries(void*, const std::function<void(std::string_view, Value)>&) const { notOffered(); }
std::span<const Field> Type::Fields() const {
  notOffered();
  return {};
}
Value Type::Target(void*) const {
  notOffered();
  return {};
}
bool Type::SetContent(void*, const Value&) const {
  notOffered();
  return false;
}

// An empty source gives an empty result. Otherwise the constructor first provides an object of the
// source's type for Assign to write to.
OwnedValue OwnedValue::CopyOf(const Value& source) {
  if (source.IsNothing()) return OwnedValue();
  OwnedValue copy(source.type());
  source.type().Assign(copy.object_, source.address());
  return copy;
}

// ---- Text form and conversions ------------------------------------------

std::string TextForm(const Value& value) {
  if (value.IsNothing()) return "<nil>";
  const Type& type = value.type();
  // Comes before the tests by kind: a type that keeps a DataValue leaves the whole text form to
  // ToText, and others give null here.
  if (const DataValue* data = type.AsDataValue(value.address())) return ToText(*data);
  const Kind kind = type.kind();
  if (kind == Kind::Bool) return type.GetBool(value.address()) ? "true" : "false";
  if (IsSignedKind(kind)) return formatInt(type.GetInt(value.address()));
  if (IsUnsignedKind(kind)) return std::to_string(type.GetUint(value.address()));
  if (kind == Kind::Float32) return formatFloat32(static_cast<float>(type.GetFloat(value.address())));
  if (kind == Kind::Float64) return FormatFloatShortest(type.GetFloat(value.address()));
  switch (kind) {
    case Kind::Text:
      return std::string(type.GetText(value.address()));
    case Kind::List:
    case Kind::Array: {
      std::string out = "[";
      const std::size_t length = type.Length(value.address());
      for (std::size_t i = 0; i < length; ++i) {
        if (i > 0) out += ' ';
        // Recurses, so nested lists nest their brackets, as in "[[1 2] [3]]".
        out += TextForm(Value(type.ElementType(), type.Element(value.address(), i), false));
      }
      return out + "]";
    }
    case Kind::Map: {
      std::string out = "map[";
      bool first = true;
      type.VisitEntries(value.address(), [&](std::string_view key, Value element) {
        if (!first) out += ' ';
        first = false;
        out.append(key);
        out += ':';
        out += TextForm(element);
      });
      return out + "]";
    }
    case Kind::Record: {
      std::string out = "{";
      bool first = true;
      // Values appear in the order of Fields() and without their names, private fields included,
      // as in "{1 x}".
      for (const Field& field : type.Fields()) {
        if (!first) out += ' ';
        first = false;
        out += TextForm(Value(field.type(), field.access(value.address()), false));
      }
      return out + "}";
    }
    case Kind::Slot:
      return TextForm(type.Target(value.address()));
    case Kind::Reference: {
      // References are not followed, so a cycle of references cannot loop.
      const Value target = type.Target(value.address());
      if (target.IsNothing()) return "<nil>";
      char buffer[32];
      auto result = std::to_chars(buffer, buffer + sizeof buffer,
                                  reinterpret_cast<std::uintptr_t>(target.address()), 16);
      return "0x" + std::string(buffer, result.ptr);
    }
    default:
      return {};
  }
}

// Gives false for a value with no DataValue form, such as a record, also when it is nested in a
// list or map. `out` is written only on success, so a failed call leaves it as it was.
bool ToDataValue(const Value& value, DataValue& out) {
  if (value.IsNothing()) {
    out = DataValue::Null();
    return true;
  }
  const Type& type = value.type();
  void* object = value.address();
  if (const DataValue* data = type.AsDataValue(object)) {
    out = *data;
    return true;
  }
  const Kind kind = type.kind();
  if (kind == Kind::Bool) {
    out = DataValue::Boolean(type.GetBool(object));
  } else if (IsSignedKind(kind)) {
    out = DataValue::Integer(type.GetInt(object));
  } else if (IsUnsignedKind(kind)) {
    const std::uint64_t number = type.GetUint(object);
    // Integer holds an int64, so a larger number becomes a Float and may lose low digits:
    // 18446744073709551615 turns into 2^64.
    out = number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
              ? DataValue::Integer(static_cast<std::int64_t>(number))
              : DataValue::Float(static_cast<double>(number));
  } else if (IsFloatKind(kind)) {
    out = DataValue::Float(type.GetFloat(object));
  } else if (kind == Kind::Text) {
    out = DataValue::Text(std::string(type.GetText(object)));
  } else if (kind == Kind::List || kind == Kind::Array) {
    const std::size_t length = type.Length(object);
    const Type& element = type.ElementType();
    // The element type decides, not the contents, so an empty list of texts still becomes a text
    // list.
    if (element.kind() == Kind::Text) {
      DataValue::TextList texts;
      texts.reserve(length);
      for (std::size_t i = 0; i < length; ++i) texts.emplace_back(element.GetText(type.Element(object, i)));
      out = DataValue::FromTextList(std::move(texts));
      return true;
    }
    DataValue::List list(length);
    for (std::size_t i = 0; i < length; ++i) {
      if (!ToDataValue(Value(element, type.Element(object, i), false), list[i])) return false;
    }
    out = DataValue::FromList(std::move(list));
  } else if (kind == Kind::Map) {
    // The visitor cannot stop the walk, so a failure is remembered here. The `&&` then skips
    // further conversions, and the unfinished map is dropped after the visit.
    bool converted = true;
    if (type.ElementType().kind() == Kind::Text) {
      DataValue::TextTextMap texts;
      type.VisitEntries(object, [&](std::string_view key, Value element) {
        texts.emplace(std::string(key), std::string(element.type().GetText(element.address())));
      });
      out = DataValue::FromTextTextMap(std::move(texts));
      return true;
    }
    DataValue::Map map;
    type.VisitEntries(object, [&](std::string_view key, Value element) {
      DataValue item;
      converted = converted && ToDataValue(element, item);
      map.emplace(std::string(key), std::move(item));
    });
    if (!converted) return false;
    out = DataValue::TextMap(std::move(map));
  } else if (kind == Kind::Slot) {
    return ToDataValue(type.Target(object), out);
  } else if (kind == Kind::Reference && &type == &TypeOf<DataValue::Dataset>()) {
    // Copies the handle, not the dataset behind it. Other references have no DataValue form and
    // give false.
    out = DataValue::DatasetHandle(*static_cast<const DataValue::Dataset*>(object));
  } else {
    return false;
  }
  return true;
}

// The order of the tests matters. A slot comes first because it may accept nothing as content,
// which the next line refuses for other targets. Equal types are then assigned whole, the only way
// through for lists, maps and records; what is left converts by kind, between numbers, from text
// to text or from boolean to boolean.
bool ConvertInto(const Type& toType, void* to, const Value& from) {
  const Kind toKind = toType.kind();
  if (toKind == Kind::Slot) return toType.SetContent(to, from);
  if (from.IsNothing()) return false;
  const Type& fromType = from.type();
  if (&fromType == &toType) {
    toType.Assign(to, from.address());
    return true;
  }
  const Kind fromKind = fromType.kind();
  const bool fromNumber = IsSignedKind(fromKind) || IsUnsignedKind(fromKind) || IsFloatKind(fromKind);
  if (fromNumber && IsFloatKind(toKind)) {
    toType.SetFloat(to, fromType.GetFloat(from.address()));
  } else if (fromNumber && IsSignedKind(toKind)) {
    // A float is cut to an int64 first and then narrowed by SetInt: 300.7 becomes 300 and, in an
    // int8, 44.
    toType.SetInt(to, IsFloatKind(fromKind) ? saturate<std::int64_t>(fromType.GetFloat(from.address()))
                                            : fromType.GetInt(from.address()));
  } else if (fromNumber && IsUnsignedKind(toKind)) {
    // A negative float becomes 0, while a negative integer wraps: -1 becomes 18446744073709551615
    // in a uint64.
    toType.SetUint(to, IsFloatKind(fromKind) ? saturate<std::uint64_t>(fromType.GetFloat(from.address()))
                                             : fromType.GetUint(from.address()));
  } else if (fromKind == Kind::Text && toKind == Kind::Text) {
    toType.SetText(to, fromType.GetText(from.address()));
  } else if (fromKind == Kind::Bool && toKind == Kind::Bool) {
    toType.SetBool(to, fromType.GetBool(from.address()));
  } else {
    return false;
  }
  return true;
}

}  // namespace zarn::pathaccess

// The value model that path access walks: a small declared form of run-time
// type information. A Value is a view (type and address) of an object that
// lives elsewhere; a Type says what the object is and how to reach inside it.
// Records declare their members once (name, attribute text, visibility);
// scalars, std::string, std::vector, std::array, std::map with text keys,
// pointers, std::shared_ptr and DataValue are described here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "libraries/utilities/value/data-value.h"

namespace zarn::pathaccess {

// The machine-width integers of the model, kept apart from the sized ones.
using Int = long long;
using Uint = unsigned long long;
static_assert(!std::is_same_v<Int, std::int64_t>, "Int must differ from int64_t");
static_assert(!std::is_same_v<Uint, std::uint64_t>, "Uint must differ from uint64_t");

enum class Kind : std::uint8_t {
  Nothing,
  Bool,
  Int,
  Int8,
  Int16,
  Int32,
  Int64,
  Uint,
  Uint8,
  Uint16,
  Uint32,
  Uint64,
  Float32,
  Float64,
  Text,
  List,       // growable; elements always settable
  Array,      // fixed length
  Map,        // text keys
  Record,     // declared members
  Reference,  // points at one object, or at nothing
  Slot,       // holds a value of any kind, or nothing
};

// Lower-case kind names used in messages: "bool", "int", "int64", "float64",
// "string", "slice", "array", "map", "struct", "ptr", "interface".
std::string_view KindName(Kind kind);
bool IsSignedKind(Kind kind);
bool IsUnsignedKind(Kind kind);
bool IsFloatKind(Kind kind);

class Type;

// A view of one object of the model. The object is owned elsewhere and must
// outlive the view. A default-made Value is nothing.
class Value {
 public:
  Value() = default;
  Value(const Type& type, void* address, bool settable)
      : type_(&type), address_(address), settable_(settable) {}

  bool IsNothing() const { return type_ == nullptr; }
  Kind kind() const;
  const Type& type() const { return *type_; }  // not for nothing
  void* address() const { return address_; }
  // Whether the object may be changed in place: reached through a
  // reference, a list element, or a public field of a settable record.
  bool settable() const { return settable_; }

 private:
  const Type* type_ = nullptr;
  void* address_ = nullptr;
  bool settable_ = false;
};

// A member of a record. The name and attribute text are not copied: they
// are string literals of the declaration.
struct Field {
  std::string_view name;
  std::string_view tag;  // attribute text, e.g. short:"i" long:"input"
  bool isPublic = true;
  const Type& (*type)() = nullptr;
  void* (*access)(void* record) = nullptr;
};

class Type {
 public:
  explicit Type(Kind kind) : kind_(kind) {}
  virtual ~Type() = default;
  Type(const Type&) = delete;
  Type& operator=(const Type&) = delete;

  Kind kind() const { return kind_; }
  // The type name shown in messages ("string", "[]string", "Definition").
  virtual std::string Name() const = 0;

  // Storage: a fresh zero value on the heap, its release, and copying one
  // object of this type over another.
  virtual void* New() const = 0;
  virtual void Delete(void* object) const = 0;
  virtual void Assign(void* to, const void* from) const = 0;
  // The DataValue an object of this type is stored in, if any.
  virtual const DataValue* AsDataValue(const void* /*object*/) const { return nullptr; }

  // Scalars; each is called only on a type of the matching kind.
  virtual bool GetBool(const void* object) const;
  virtual void SetBool(void* object, bool value) const;
  virtual std::int64_t GetInt(const void* object) const;
  virtual void SetInt(void* object, std::int64_t value) const;  // cut to width
  virtual std::uint64_t GetUint(const void* object) const;
  virtual void SetUint(void* object, std::uint64_t value) const;  // cut to width
  virtual double GetFloat(const void* object) const;
  virtual void SetFloat(void* object, double value) const;
  virtual std::string_view GetText(const void* object) const;
  virtual void SetText(void* object, std::string_view value) const;

  // Lists and arrays (ElementType also for maps).
  virtual const Type& ElementType() const;
  virtual std::size_t Length(const void* object) const;
  virtual void* Element(void* object, std::size_t index) const;
  virtual void Resize(void* object, std::size_t length) const;  // lists only

  // Maps.
  virtual const Type& KeyType() const;
  virtual bool IsNullMap(const void* /*object*/) const { return false; }
  // The entry stored under `key`, nothing when there is none.
  virtual Value Lookup(void* object, std::string_view key) const;
  // Moves `element` (an object of ElementType) under `key`.
  virtual void Store(void* object, std::string_view key, void* element) const;
  // Calls `visit` for every entry in key order.
  virtual void VisitEntries(void* object, const std::function<void(std::string_view, Value)>& visit) const;

  // Records.
  virtual std::span<const Field> Fields() const;

  // References and slots: the target or content; nothing when the
  // reference is null or the slot empty.
  virtual Value Target(void* object) const;
  // Slots: replaces the content by a copy of `content`; false when this
  // slot cannot hold it.
  virtual bool SetContent(void* object, const Value& content) const;

 private:
  Kind kind_;
};

template <class T>
const Type& TypeOf();

// `prefix` followed by the name of `type` ("*Leaf", "[]string").
std::string PrefixedName(std::string_view prefix, const Type& type);

// A value of the model that owns its object (a copy or a fresh value).
class OwnedValue {
 public:
  // A zero value of `type`.
  explicit OwnedValue(const Type& type) : type_(&type), object_(type.New()) {}
  // A copy of `source` (nothing is not copied: the result holds nothing).
  static OwnedValue CopyOf(const Value& source);
  OwnedValue(OwnedValue&& other) noexcept
      : type_(other.type_), object_(std::exchange(other.object_, nullptr)) {}
  OwnedValue& operator=(OwnedValue&&) = delete;
  OwnedValue(const OwnedValue&) = delete;
  ~OwnedValue() {
    if (object_ != nullptr) type_->Delete(object_);
  }

  bool IsNothing() const { return object_ == nullptr; }
  const Type& type() const { return *type_; }
  void* address() const { return object_; }
  Value View() const { return object_ == nullptr ? Value() : Value(*type_, object_, false); }

 private:
  OwnedValue() = default;
  const Type* type_ = nullptr;
  void* object_ = nullptr;
};

// A view of `object` as a value handed over (not settable).
template <class T>
Value ValueOf(const T& object) {
  return Value(TypeOf<T>(), const_cast<T*>(&object), false);
}

// A DataValue as it presents itself at the top of a path: its content (null
// as nothing, a dataset handle as a reference to its map). The view is not
// settable and must not outlive `value`.
Value ContentOf(const DataValue& value);

// The plain printed form of a value: "true"/"false", decimal integers, the
// shortest exact decimal form of floats, text as it is, "<nil>" for nothing,
// lists "[a b]", maps "map[k:v]", records "{a b}".
std::string TextForm(const Value& value);

// The DataValue a model value converts to (scalars, texts, lists, maps with
// text keys, dataset handles, slots); false when it has none.
bool ToDataValue(const Value& value, DataValue& out);

// Converts `from` into `to` (an object of type `toType`): the same type,
// numbers to numbers, texts to texts, anything a slot can hold into a slot.
// False when the type of `from` cannot be converted.
bool ConvertInto(const Type& toType, void* to, const Value& from);

// ---- Declaring records --------------------------------------------------

enum class Visibility { Public, Private };

namespace detail {
template <class M>
struct MemberTraits;
template <class R, class F>
struct MemberTraits<F R::*> {
  using Record = R;
  using FieldType = F;
};
}  // namespace detail

// One member of a record: Member<&Record::field>("Field", R"(short:"f")").
template <auto M>
Field Member(std::string_view name, std::string_view tag = {}, Visibility visibility = Visibility::Public) {
  using Traits = detail::MemberTraits<decltype(M)>;
  using R = typename Traits::Record;
  return Field{name, tag, visibility == Visibility::Public, &TypeOf<typename Traits::FieldType>,
               [](void* record) -> void* { return &(static_cast<R*>(record)->*M); }};
}

class RecordType final : public Type {
 public:
  template <class R>
  static RecordType Declare(std::string name, std::vector<Field> fields) {
    return RecordType(
        std::move(name), std::move(fields), []() -> void* { return new R(); },
        [](void* object) { delete static_cast<R*>(object); },
        [](void* to, const void* from) { *static_cast<R*>(to) = *static_cast<const R*>(from); });
  }

  std::string Name() const override { return name_; }
  void* New() const override { return new_(); }
  void Delete(void* object) const override { delete_(object); }
  void Assign(void* to, const void* from) const override { assign_(to, from); }
  std::span<const Field> Fields() const override { return fields_; }

 private:
  RecordType(std::string name, std::vector<Field> fields, void* (*create)(), void (*destroy)(void*),
             void (*assign)(void*, const void*))
      : Type(Kind::Record),
        name_(std::move(name)),
        fields_(std::move(fields)),
        new_(create),
        delete_(destroy),
        assign_(assign) {}

  std::string name_;
  std::vector<Field> fields_;
  void* (*new_)();
  void (*delete_)(void*);
  void (*assign_)(void*, const void*);
};

// ---- Described C++ types ------------------------------------------------

template <class T>
class NativeType : public Type {
 public:
  using Type::Type;
  void* New() const override { return new T(); }
  void Delete(void* object) const override { delete static_cast<T*>(object); }
  void Assign(void* to, const void* from) const override { get(to) = get(from); }

 protected:
  static T& get(void* object) { return *static_cast<T*>(object); }
  static const T& get(const void* object) { return *static_cast<const T*>(object); }
};

// std::vector<E> or a class derived from it (such as a named list type).
template <class V>
class ListType final : public NativeType<V> {
 public:
  using Item = typename V::value_type;
  static_assert(!std::is_same_v<Item, bool>, "elements must be addressable");

  // An empty name gives "[]" + the element type's name.
  explicit ListType(std::string name = {}) : NativeType<V>(Kind::List), name_(std::move(name)) {}
  std::string Name() const override { return name_.empty() ? PrefixedName("[]", TypeOf<Item>()) : name_; }
  const Type& ElementType() const override { return TypeOf<Item>(); }
  std::size_t Length(const void* object) const override { return this->get(object).size(); }
  void* Element(void* object, std::size_t index) const override { return &this->get(object)[index]; }
  void Resize(void* object, std::size_t length) const override { this->get(object).resize(length); }

 private:
  std::string name_;
};

template <class A>
class ArrayType final : public NativeType<A> {
 public:
  using Item = typename A::value_type;
  ArrayType() : NativeType<A>(Kind::Array) {}
  std::string Name() const override {
    return PrefixedName("[" + std::to_string(std::tuple_size_v<A>) + "]", TypeOf<Item>());
  }
  const Type& ElementType() const override { return TypeOf<Item>(); }
  std::size_t Length(const void*) const override { return std::tuple_size_v<A>; }
  void* Element(void* object, std::size_t index) const override { return &this->get(object)[index]; }
};

// std::map or FlatMap with std::string keys.
template <class M>
class MapType final : public NativeType<M> {
 public:
  using Item = typename M::mapped_type;
  static_assert(std::is_same_v<typename M::key_type, std::string>, "map keys must be text");

  explicit MapType(std::string name = {}) : NativeType<M>(Kind::Map), name_(std::move(name)) {}
  std::string Name() const override {
    return name_.empty() ? PrefixedName("map[string]", TypeOf<Item>()) : name_;
  }
  const Type& ElementType() const override { return TypeOf<Item>(); }
  const Type& KeyType() const override { return TypeOf<std::string>(); }
  Value Lookup(void* object, std::string_view key) const override {
    M& map = this->get(object);
    auto found = find(map, key);
    if (found == map.end()) return {};
    return Value(TypeOf<Item>(), &found->second, false);
  }
  void Store(void* object, std::string_view key, void* element) const override {
    this->get(object).insert_or_assign(std::string(key), std::move(*static_cast<Item*>(element)));
  }
  void VisitEntries(void* object, const std::function<void(std::string_view, Value)>& visit) const override {
    for (auto& [key, element] : this->get(object)) visit(key, Value(TypeOf<Item>(), &element, false));
  }

 private:
  static auto find(M& map, std::string_view key) {
    if constexpr (requires { typename M::key_compare::is_transparent; }) {
      return map.find(key);
    } else {
      return map.find(std::string(key));
    }
  }
  std::string name_;
};

// T* (targets are settable: they were reached through a reference).
template <class T>
class PointerType final : public NativeType<T*> {
 public:
  PointerType() : NativeType<T*>(Kind::Reference) {}
  std::string Name() const override { return PrefixedName("*", TypeOf<T>()); }
  Value Target(void* object) const override {
    T* target = this->get(object);
    return target == nullptr ? Value() : Value(TypeOf<T>(), target, true);
  }
};

// std::shared_ptr<T>, a reference that shares its target (dataset handles).
template <class T>
class SharedPointerType final : public NativeType<std::shared_ptr<T>> {
 public:
  SharedPointerType() : NativeType<std::shared_ptr<T>>(Kind::Reference) {}
  std::string Name() const override { return PrefixedName("*", TypeOf<T>()); }
  Value Target(void* object) const override {
    T* target = this->get(object).get();
    return target == nullptr ? Value() : Value(TypeOf<T>(), target, true);
  }
};

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class E, std::size_t N>
struct IsArray<std::array<E, N>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class V>
struct IsMap<FlatMap<V>> : std::true_type {};
template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};

const Type& BoolType();
const Type& TextType();
const Type& DataValueType();
// Integer and float types, defined in model.cpp.
template <class T>
const Type& ScalarType();
template <>
const Type& ScalarType<Int>();
template <>
const Type& ScalarType<std::int8_t>();
template <>
const Type& ScalarType<std::int16_t>();
template <>
const Type& ScalarType<std::int32_t>();
template <>
const Type& ScalarType<std::int64_t>();
template <>
const Type& ScalarType<Uint>();
template <>
const Type& ScalarType<std::uint8_t>();
template <>
const Type& ScalarType<std::uint16_t>();
template <>
const Type& ScalarType<std::uint32_t>();
template <>
const Type& ScalarType<std::uint64_t>();
template <>
const Type& ScalarType<float>();
template <>
const Type& ScalarType<double>();

}  // namespace detail

// The description of T. Records provide `static const Type& ModelType()`.
template <class T>
const Type& TypeOf() {
  if constexpr (requires { T::ModelType(); }) {
    return T::ModelType();
  } else if constexpr (std::is_same_v<T, bool>) {
    return detail::BoolType();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return detail::TextType();
  } else if constexpr (std::is_same_v<T, DataValue>) {
    return detail::DataValueType();
  } else if constexpr (std::is_arithmetic_v<T>) {
    return detail::ScalarType<T>();
  } else if constexpr (detail::IsVector<T>::value) {
    static const ListType<T> type;
    return type;
  } else if constexpr (detail::IsArray<T>::value) {
    static const ArrayType<T> type;
    return type;
  } else if constexpr (detail::IsMap<T>::value) {
    static const MapType<T> type;
    return type;
  } else if constexpr (std::is_pointer_v<T>) {
    static const PointerType<std::remove_pointer_t<T>> type;
    return type;
  } else if constexpr (detail::IsShared<T>::value) {
    static const SharedPointerType<typename T::element_type> type;
    return type;
  } else {
    static_assert(sizeof(T) == 0, "type is not described in the value model");
  }
}

}  // namespace zarn::pathaccess

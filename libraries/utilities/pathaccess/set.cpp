/*
 * Writes a value to the place a dotted path names, converting it to the type found there. The walk
 * steps through references, lists and records in place, and the last segment is handed to a
 * separate step that picks the rule for its container. A map entry cannot be changed in place:
 * when a map comes before the last segment, the walk stops, the entry is copied, and a new walk
 * sets the rest of the path inside the copy. The copies are stored back once the last walk has
 * succeeded, so a failure on the way leaves the maps as they were.
 */
#include <memory>
#include <string>
#include <vector>

#include "libraries/utilities/pathaccess/convert.h"
#include "libraries/utilities/pathaccess/pathaccess.h"
#include "libraries/utilities/pathaccess/segments.h"

namespace zarn::pathaccess {

namespace {

std::unexpected<Error> invalidPath(std::string_view path) {
  return Fail("invalid path " + std::string(path), kInvalidPathError);
}
std::unexpected<Error> cannotSet(std::string_view path) {
  return Fail("cannot set " + std::string(path), kCannotSetError);
}
// Used when an earlier segment meets a type it cannot step into, or when the new value does not
// suit the target's type. The "at top" variant below is for the container of the last segment.
std::unexpected<Error> unsupportedType(const std::string& typeName, std::string_view path) {
  return Fail("unsupported type " + typeName + " at path " + std::string(path), kUnsupportedTypePathError);
}
std::unexpected<Error> unsupportedTypeAtTop(const std::string& typeName, std::string_view path) {
  return Fail("unsupported type " + typeName + " at top of path " + std::string(path),
              kUnsupportedTypeAtTopOfPathError);
}
// The expected side is a full type name, the other side just a kind, as in "expected []string, got
// slice".
std::unexpected<Error> invalidType(std::string_view path, const std::string& expected, Kind got) {
  return Fail("invalid type for path " + std::string(path) + ": expected " + expected + ", got " +
                  std::string(KindName(got)),
              kInvalidTypeForPathError);
}

// Returns private fields as well, so callers must check isPublic before they allow a write. Null
// means that no field has this name.
const Field* findField(const Type& record, std::string_view name) {
  for (const Field& field : record.Fields()) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// A slot that holds a view; the map step hands its nested walk one.
class ViewSlotType final : public NativeType<Value> {
 public:
  ViewSlotType() : NativeType<Value>(Kind::Slot) {}
  std::string Name() const override { return "interface {}"; }
  Value Target(void* object) const override { return get(object); }
  // Refuses new content: the view in the slot is fixed while the nested walk runs.
  bool SetContent(void*, const Value&) const override { return false; }
};

const ViewSlotType& viewSlotType() {
  static const ViewSlotType type;
  return type;
}

// A reference to an object whose type is known only at run time.
class RuntimeReferenceType final : public NativeType<void*> {
 public:
  // Keeps a reference to the target type without owning it, so that type must outlive this object.
  explicit RuntimeReferenceType(const Type& target) : NativeType<void*>(Kind::Reference), target_(target) {}
  std::string Name() const override { return PrefixedName("*", target_); }
  Value Target(void* object) const override {
    void* target = get(object);
    // The target is marked settable whatever the reference itself is; this is how a root passed by
    // reference becomes writable. A null pointer gives nothing, which the walk reports as an
    // error.
    return target == nullptr ? Value() : Value(target_, target, true);
  }

 private:
  const Type& target_;
};

// The root of a nested call of the map step: a reference to a slot that
// holds a reference to a copy of the map entry. Once the nested call has
// succeeded the copy is stored back under the entry's key.
class NestedRoot {
 public:
  NestedRoot(const Type& mapType, void* map, std::string_view key, OwnedValue copy)
      : mapType_(mapType), map_(map), key_(key), copy_(std::move(copy)) {}
  // The members hold addresses of one another, so a copied object would still point into the one
  // it was copied from.
  NestedRoot(const NestedRoot&) = delete;
  NestedRoot& operator=(const NestedRoot&) = delete;

  // Following the result gives the slot, then the reference in it, then the copied entry.
  Value Root() { return Value(slotReference_, &slotAddress_, false); }
  void StoreCopy() { mapType_.Store(map_, key_, copy_.address()); }

 private:
  const Type& mapType_;
  void* map_;
  // A view into the caller's path, which must stay alive until StoreCopy.
  std::string_view key_;
  OwnedValue copy_;
  // Members are initialised in the order they are declared, and from here on each builds on those
  // above: the slot needs the reference type and the address of the copy, and the slot's own
  // address comes last. Reordering them would read members not yet set.
  RuntimeReferenceType copyReference_{copy_.type()};
  void* copyAddress_ = copy_.address();
  Value slot_{copyReference_, &copyAddress_, false};
  RuntimeReferenceType slotReference_{viewSlotType()};
  void* slotAddress_ = &slot_;
};

// Copies a list of another list type with the same element type.
bool assignList(const Type& to, void* target, const Value& from) {
  const Type& fromType = from.type();
  // The target must be a list because it is resized; the source may also be an array. Element
  // types are compared by address, so equal names are not enough.
  if (to.kind() != Kind::List || (fromType.kind() != Kind::List && fromType.kind() != Kind::Array) ||
      &fromType.ElementType() != &to.ElementType()) {
    return false;
  }
  const Type& element = to.ElementType();
  const std::size_t length = fromType.Length(from.address());
  // Resizing comes first, since it may move the elements whose addresses are taken in the loop.
  to.Resize(target, length);
  for (std::size_t i = 0; i < length; ++i) {
    element.Assign(to.Element(target, i), fromType.Element(from.address(), i));
  }
  return true;
}

// The conversion table: how a new value is written into the target.
Status assign(const Value& target, const Value& newValue, std::string_view path) {
  const Type& type = target.type();
  // This must come before newValue.type(), as nothing has no type to ask for.
  if (newValue.IsNothing()) return unsupportedType(type.Name(), path);
  void* object = target.address();
  const Kind kind = type.kind();
  const Type& newType = newValue.type();
  const Kind newKind = newType.kind();
  if (kind == Kind::Bool) {
    if (newKind == Kind::Bool) {
      type.SetBool(object, newType.GetBool(newValue.address()));
      return Ok();
    }
    auto parsed = ParseBool(TextForm(newValue));
    if (!parsed) return std::unexpected(parsed.error());
    type.SetBool(object, *parsed);
    return Ok();
  }
  if (IsSignedKind(kind) || IsUnsignedKind(kind)) {
    std::int64_t number = 0;
    // Int is read directly. Other kinds, including the other integer widths, go through their text
    // form, so the text "-7" is accepted and 2.5 fails as "2.5".
    if (newKind == Kind::Int) {
      number = newType.GetInt(newValue.address());
    } else {
      auto parsed = ParseInt(TextForm(newValue));
      if (!parsed) return std::unexpected(parsed.error());
      number = *parsed;
    }
    if (IsSignedKind(kind)) {
      type.SetInt(object, number);
    } else {
      type.SetUint(object, static_cast<std::uint64_t>(number));  // the same bits
    }
    return Ok();
  }
  if (IsFloatKind(kind)) {
    if (newKind == Kind::Float64) {
      type.SetFloat(object, newType.GetFloat(newValue.address()));
      return Ok();
    }
    auto parsed = ParseFloat(TextForm(newValue));
    if (!parsed) return std::unexpected(parsed.error());
    type.SetFloat(object, *parsed);
    return Ok();
  }
  if (kind == Kind::Text) {
    if (newKind == Kind::Text) {
      type.SetText(object, newType.GetText(newValue.address()));
    } else {
      type.SetText(object, TextForm(newValue));
    }
    return Ok();
  }
  if (kind == Kind::List || kind == Kind::Array) {
    Value source = newValue;
    // One reference is followed to reach the source list. A reference to a reference fails below,
    // as its target is no list.
    if (newKind == Kind::Reference) {
      source = newType.Target(newValue.address());
      if (source.IsNothing()) return invalidType(path, type.Name(), Kind::Reference);
    } else if (newKind != Kind::List && newKind != Kind::Array) {
      return unsupportedType(type.Name(), path);
    }
    // The same type object means the same layout, so the value is assigned as a whole. This is
    // also the way an array can be written, since assignList takes lists as targets.
    if (&source.type() == &type) {
      type.Assign(object, source.address());
      return Ok();
    }
    if (assignList(type, object, source)) return Ok();
    return invalidType(path, type.Name(), source.kind());
  }
  // Records, maps, slots and references end here even if the new value has the same type; they are
  // not replaced as a whole.
  return invalidType(path, type.Name(), newKind);
}

// The last segment: `current` is the container of the target.
Status setLast(Value current, std::string_view segment, std::string_view path, const Value& newValue) {
  if (current.IsNothing()) return invalidPath(path);
  // Follows a chain of references of any length; a null anywhere in it is an invalid path.
  while (current.kind() == Kind::Reference) {
    current = current.type().Target(current.address());
    if (current.IsNothing()) return invalidPath(path);
  }
  const Type& type = current.type();
  switch (current.kind()) {
    case Kind::Slot: {
      // A slot holding a reference to a record: the record's field is set,
      // as by a nested call whose path is the last segment.
      const Value content = type.Target(current.address());
      // This is the shape NestedRoot builds for a record entry. Passing the segment as the path
      // too makes errors name that segment alone.
      if (content.kind() == Kind::Reference) {
        const Value record = content.type().Target(content.address());
        if (record.kind() == Kind::Record) return setLast(content, segment, segment, newValue);
      }
      return assign(current, newValue, path);
    }
    case Kind::Map: {
      if (type.IsNullMap(current.address())) return invalidPath(path);
      const Kind keyKind = type.KeyType().kind();
      if (keyKind != Kind::Text && keyKind != Kind::Slot) return Fail("key type mismatch");
      // The element is built and converted outside the map, so a failed conversion leaves the map
      // untouched. Store then adds the key or replaces its value.
      OwnedValue element(type.ElementType());
      if (!ConvertInto(type.ElementType(), element.address(), newValue)) return Fail("value type mismatch");
      type.Store(current.address(), segment, element.address());
      return Ok();
    }
    case Kind::List: {
      auto index = IndexIn(segment, type.Length(current.address()));
      if (!index) return invalidPath(path);
      return assign(Value(type.ElementType(), type.Element(current.address(), *index), true), newValue, path);
    }
    case Kind::Record: {
      const Field* field = findField(type, segment);
      if (field == nullptr) return invalidPath(path);
      // A record reached without a reference is not settable. An unknown name has already been
      // reported as an invalid path by now.
      if (!current.settable() || !field->isPublic) return cannotSet(path);
      return assign(Value(field->type(), field->access(current.address()), true), newValue, path);
    }
    default:
      return unsupportedTypeAtTop(type.Name(), path);
  }
}

// One call of SetValue. When the walk meets a map before the last segment,
// the rest of the path is to be set inside a copy of the entry: `nested`
// and `rest` are filled and the call ends with success.
Status setOnce(const Value& root, std::string_view path, const Value& newValue,
               std::unique_ptr<NestedRoot>& nested, std::string_view& rest) {
  Value current = root;
  SegmentReader segments(path);
  std::string_view segment;
  for (;;) {
    // This has to be asked before Next, which uses up the segment it describes.
    const bool last = segments.NextIsLast();
    segments.Next(segment);
    if (last) break;

    if (current.kind() == Kind::Map) {
      const Type& map = current.type();
      if (map.IsNullMap(current.address())) return invalidPath(path);
      const Value entry = map.Lookup(current.address(), segment);
      // An entry that exists but holds null is treated like a missing one, because there is
      // nothing inside it to set.
      if (entry.IsNothing() ||
          (entry.kind() == Kind::Slot && entry.type().Target(entry.address()).IsNothing())) {
        return invalidPath(path);
      }
      nested = std::make_unique<NestedRoot>(map, current.address(), segment, OwnedValue::CopyOf(entry));
      // For "Entries.k.Specification" the segment is "k" and the rest is "Specification", which is
      // why errors of the nested call name the shorter path.
      rest = segments.Rest();
      return Ok();
    }
    // A reference to a slot is replaced by the slot's content. For a nested root that content is
    // the reference to the copied entry, which the next step follows.
    if (current.kind() == Kind::Reference) {
      const Value target = current.type().Target(current.address());
      if (target.kind() == Kind::Slot) current = target.type().Target(target.address());
    }

    Value target;
    if (current.kind() == Kind::Reference) {
      target = current.type().Target(current.address());
    } else {
      if (current.IsNothing()) return invalidPath(path);
      // Without a reference, the object must have been reached through something settable. A
      // private record field is passed on as not settable, so "private.Sync.Specification" stops
      // here at "Sync".
      if (!current.settable()) return cannotSet(path);
      target = current;
    }
    const auto referenceTypeName = [&] {
      return current.kind() == Kind::Reference ? current.type().Name() : PrefixedName("*", current.type());
    };

    if (target.kind() == Kind::List) {
      const Type& list = target.type();
      auto index = IndexIn(segment, list.Length(target.address()));
      if (!index) return invalidPath(path);
      current = Value(list.ElementType(), list.Element(target.address(), *index), true);
    } else if (target.kind() == Kind::Record) {
      const Field* field = findField(target.type(), segment);
      // An unknown field gives nothing instead of an error at once; the next turn or setLast then
      // reports the invalid path.
      current = field == nullptr ? Value()
                                 : Value(field->type(), field->access(target.address()),
                                         target.settable() && field->isPublic);
    } else {
      return unsupportedType(referenceTypeName(), path);
    }
  }
  return setLast(current, segment, path, newValue);
}

}  // namespace

Status SetValue(const Value& root, std::string_view path, const Value& newValue) {
  // Nested calls of the map step run one after another; each stores its
  // changed copy only when everything inside it succeeded, innermost first.
  std::vector<std::unique_ptr<NestedRoot>> pending;
  Value callRoot = root;
  std::string_view callPath = path;
  for (;;) {
    std::unique_ptr<NestedRoot> nested;
    std::string_view rest;
    Status status = setOnce(callRoot, callPath, newValue, nested, rest);
    // Returning here drops the pending copies, so none of the changed entries reaches its map.
    if (!status) return status;
    if (nested == nullptr) break;
    callRoot = nested->Root();
    callPath = rest;
    // The pointer is moved but the object stays where it is, so callRoot, which points into it,
    // remains valid for the next call.
    pending.push_back(std::move(nested));
  }
  // An inner copy belongs to a map inside the next outer copy. Storing the outer one first would
  // put it back without the inner change.
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) (*it)->StoreCopy();
  return Ok();
}

// Maps and handles are passed as they are, because a store into a map does not ask whether it is
// settable. Null goes the same way and ends as an invalid path.
Status SetValue(DataValue& root, std::string_view path, const DataValue& newValue) {
  const Value newContent = ContentOf(newValue);
  const Value content = ContentOf(root);
  switch (root.kind()) {
    case DataValue::Kind::AnyMap:
    case DataValue::Kind::TextMap:
    case DataValue::Kind::TextTextMap:
    case DataValue::Kind::Dataset:  // a reference to its map
    case DataValue::Kind::Null:     // nothing
      return SetValue(content, path, newContent);
    default: {
      // Other kinds need a reference around them, otherwise the root would count as not settable.
      // The reference type and the address are locals that the walk uses until it returns.
      RuntimeReferenceType reference(content.type());
      void* address = content.address();
      return SetValue(Value(reference, &address, false), path, newContent);
    }
  }
}

}  // namespace zarn::pathaccess

// Core-schema resolution of scalars and the conversion of nodes to values.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "libraries/utilities/yaml/block-reader.h"
#include "libraries/utilities/yaml/yaml.h"

namespace zarn::yaml {
namespace {

// Turns YAML scalars into typed values, and a node with everything below it into one nested value.
// ResolveScalar picks the path: a core tag forces the type through byTag, which fails when the
// text does not fit; otherwise quoted, block and "!" scalars are texts, and plain ones go to
// ResolvePlain. ResolvePlain tries null, boolean, integer and float in that order and falls back
// to text, so it has no error to report. ToValue walks a tree over these functions and stops at
// the first scalar that fails.
constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isNullWord(std::string_view text) {
  // The empty text counts as null, so a key with nothing after its colon gets a null value.
  // Callers must rule out quoted scalars first, since "" in quotes is a text.
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

// 1 true, 0 false, -1 neither.
int boolWord(std::string_view text) {
  if (text == "true" || text == "True" || text == "TRUE") return 1;
  if (text == "false" || text == "False" || text == "FALSE") return 0;
  return -1;
}

bool allOf(std::string_view text, bool (*accept)(char)) {
  // Refusing an empty run keeps a lone "+" or "-" from being an integer once its sign is cut off.
  if (text.empty()) return false;
  for (const char c : text) {
    if (!accept(c)) return false;
  }
  return true;
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Digits of `base` as an integer, or as a float when they pass 64 bits.
DataValue integerOf(std::string_view digits, int base, bool negative) {
  // The callers have already checked the digits and removed sign and prefix, neither of which
  // from_chars would take here.
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (error == std::errc() && end == digits.data() + digits.size()) {
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative && magnitude <= kMax) return DataValue::Integer(static_cast<std::int64_t>(magnitude));
    // The negative side reaches one further than the positive: -9223372036854775808 has magnitude
    // kMax + 1, which does not fit an int64 before negation, so the minimum is returned directly.
    if (negative && magnitude <= kMax + 1) {
      return DataValue::Integer(magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                                      : -static_cast<std::int64_t>(magnitude));
    }
  }
  double value = 0;
  if (base == 10) {
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return DataValue::Float(negative ? -value : value);
  }
  for (const char c : digits) {
    // Setting bit 0x20 folds upper case to lower, so 'F' and 'f' both give 15. Octal digits take
    // the first branch.
    const int digit = isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * base + digit;
  }
  return DataValue::Float(negative ? -value : value);
}

// [-+]?[0-9]+ | 0o[0-7]+ | 0x[0-9a-fA-F]+
bool resolveInteger(std::string_view text, DataValue& out) {
  // The prefixed forms take no sign, and a bare "0x" falls through to the decimal check, which
  // refuses the 'x'. A leading zero alone does not mean octal: "010" is 10.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'x')) {
    const std::string_view digits = text.substr(2);
    const bool hex = text[1] == 'x';
    if (!allOf(digits, hex ? isHex : isOctal)) return false;
    out = integerOf(digits, hex ? 16 : 8, false);
    return true;
  }
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
  if (!allOf(digits, isDigit)) return false;
  out = integerOf(digits, 10, negative);
  return true;
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
// and the spellings of infinity and not-a-number.
bool resolveFloat(std::string_view text, DataValue& out) {
  std::string_view body = text;
  bool negative = false;
  // The sign is taken off because from_chars accepts no '+', and is applied to the result at the
  // end, so "-0.0" keeps its negative zero.
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    const double inf = std::numeric_limits<double>::infinity();
    out = DataValue::Float(negative ? -inf : inf);
    return true;
  }
  // This compares the whole text, not the body: "-.nan" is no number and ends up as a text when
  // plain.
  if (text == ".nan" || text == ".NaN" || text == ".NAN") {
    out = DataValue::Float(std::numeric_limits<double>::quiet_NaN());
    return true;
  }
  // The grammar is checked by hand before converting, as from_chars alone would also accept
  // spellings such as "inf" and "nan".
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < body.size() && isDigit(body[i])) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    std::size_t fraction = 0;
    while (i < body.size() && isDigit(body[i])) ++i, ++fraction;
    // ".5" needs its fraction digits; "5." does not.
    if (digits == 0 && fraction == 0) return false;
  } else if (digits == 0) {
    return false;
  }
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '-' || body[i] == '+')) ++i;
    std::size_t exponent = 0;
    while (i < body.size() && isDigit(body[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  // Anything left over refuses the text: in "1.2.3" the scan stops at the second dot, so it stays
  // a text.
  if (i != body.size()) return false;
  double value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (end != body.data() + body.size() || (error != std::errc() && error != std::errc::result_out_of_range)) {
    return false;
  }
  if (error == std::errc::result_out_of_range) {
    // Too large is infinite, too small is zero (from_chars leaves value as it was).
    std::size_t e = body.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  out = DataValue::Float(negative ? -value : value);
  return true;
}

Result<DataValue> byTag(std::string_view tag, std::string_view text, Mark mark) {
  // The tag must begin with the prefix, which isKnownTag has checked for ResolveScalar.
  const std::string_view name = tag.substr(kTagPrefix.size());
  DataValue value;
  if (name == "str") return DataValue::Text(std::string(text));
  if (name == "null" && isNullWord(text)) return DataValue::Null();
  if (name == "bool" && boolWord(text) >= 0) return DataValue::Boolean(boolWord(text) == 1);
  if (name == "int" && resolveInteger(text, value)) return value;
  if (name == "float") {
    if (resolveFloat(text, value)) return value;
    // Plain decimal digits were already taken by resolveFloat, so this serves the 0x and 0o forms:
    // "0x10" becomes 16 and then 16.0. One beyond the int64 range is already a float and is
    // returned as it is.
    if (resolveInteger(text, value)) {
      return value.kind() == DataValue::Kind::Integer
                 ? DataValue::Float(static_cast<double>(value.AsInteger()))
                 : value;
    }
  }
  return std::unexpected(ErrorAt(mark, "cannot read " + std::string(text) + " as !!" + std::string(name)));
}

// The names here must match the branches of byTag; one added only here would make every scalar
// with that tag an error.
bool isKnownTag(std::string_view tag) {
  if (!tag.starts_with(kTagPrefix)) return false;
  const std::string_view name = tag.substr(kTagPrefix.size());
  return name == "str" || name == "null" || name == "bool" || name == "int" || name == "float";
}

}  // namespace

bool IsNull(const Document& document, NodeId node) {
  if (document.Kind(node) != NodeKind::Scalar) return false;
  const std::string_view tag = document.Tag(node);
  if (tag.empty()) return document.Style(node) == ScalarStyle::Plain && isNullWord(document.Value(node));
  // The tag alone decides here, without a look at the text; ResolveScalar is where the text is
  // checked against it.
  return tag == "tag:yaml.org,2002:null";
}

Result<DataValue> ResolveScalar(const Document& document, NodeId node) {
  const std::string_view text = document.Value(node);
  const std::string_view tag = document.Tag(node);
  if (isKnownTag(tag)) return byTag(tag, text, document.MarkOf(node));
  // A tag that is neither known nor "!" has no effect on the result: a plain 12 under such a tag
  // still becomes an integer.
  if (document.Style(node) != ScalarStyle::Plain || tag == "!") return DataValue::Text(std::string(text));
  return ResolvePlain(text);
}

bool IsNullWord(std::string_view text) { return isNullWord(text); }

DataValue ResolvePlain(std::string_view text) {
  if (isNullWord(text)) return DataValue::Null();
  if (const int word = boolWord(text); word >= 0) return DataValue::Boolean(word == 1);
  DataValue value;
  // Integer must come before float, because the float grammar also accepts "12". Both write to
  // value only on success.
  if (resolveInteger(text, value) || resolveFloat(text, value)) return value;
  return DataValue::Text(std::string(text));
}

// Whether every key of the mapping resolves to a text (1, true or ~ do
// not). A key whose tag does not fit its text is not a text either.
bool keysAreTexts(const Document& document, NodeId mapping) {
  const std::span<const NodeId> children = document.Children(mapping);
  // Children alternate key and value, hence the step of two. An empty mapping passes and becomes a
  // TextMap.
  for (std::size_t i = 0; i < children.size(); i += 2) {
    const auto key = ResolveScalar(document, children[i]);
    if (!key || !key->IsText()) return false;
  }
  return true;
}

// Walks with an explicit stack: each frame builds one collection and hands
// it to its parent when its children are done.
Result<DataValue> ToValue(const Document& document, NodeId node) {
  struct Frame {
    NodeId node;
    std::size_t next = 0;
    std::string_view key;  // this node's key in a parent mapping
    DataValue value;
    // A mapping's entries in the document's order, sorted when it is done.
    std::vector<DataValue::Map::value_type> members;
  };
  // Nesting depth grows this vector rather than the call stack. For {a: [1, 2]} the mapping's
  // frame is pushed, then the list's; 1 and 2 are each pushed and handed to the list, which then
  // goes to the mapping under "a".
  std::vector<Frame> stack;
  DataValue result;
  auto begin = [&](NodeId id, std::string_view key) -> Status {
    switch (document.Kind(id)) {
      case NodeKind::Scalar: {
        auto scalar = ResolveScalar(document, id);
        if (!scalar) return std::unexpected(scalar.error());
        // A scalar's frame already holds its finished value, while collections start empty and
        // fill up as their children finish.
        stack.push_back({id, 0, key, std::move(*scalar), {}});
        return Ok();
      }
      case NodeKind::Sequence:
        stack.push_back({id, 0, key, DataValue::FromList({}), {}});
        return Ok();
      case NodeKind::Mapping:
        stack.push_back({id, 0, key,
                         keysAreTexts(document, id) ? DataValue::TextMap({}) : DataValue::AnyMap({}), {}});
        return Ok();
    }
    return Ok();
  };
  if (Status started = begin(node, {}); !started) return std::unexpected(started.error());
  while (!stack.empty()) {
    Frame& top = stack.back();
    const std::span<const NodeId> children = document.Children(top.node);
    if (top.next < children.size()) {
      const bool mapping = document.Kind(top.node) == NodeKind::Mapping;
      // The key is carried as its source text even when it resolves to another type: 1 is stored
      // as "1", and the AnyMap kind records that not all keys were texts.
      const std::string_view key = mapping ? document.Value(children[top.next]) : std::string_view();
      const NodeId child = children[mapping ? top.next + 1 : top.next];
      // Advance before calling begin: its push_back can reallocate the stack and leave top
      // dangling, so top must not be touched after it.
      top.next += mapping ? 2 : 1;
      if (Status started = begin(child, key); !started) return std::unexpected(started.error());
      continue;
    }
    // The frame is moved out before the pop, which ends the life of what top refers to.
    Frame done = std::move(stack.back());
    stack.pop_back();
    if (done.value.IsMap()) {
      // Of keys met twice the first stays.
      DataValue::Map map =
          DataValue::Map::FromEntries(std::move(done.members), DataValue::Map::Duplicates::KeepFirst);
      done.value = done.value.kind() == DataValue::Kind::AnyMap ? DataValue::AnyMap(std::move(map))
                                                                : DataValue::TextMap(std::move(map));
    }
    if (stack.empty()) {
      result = std::move(done.value);
      break;
    }
    DataValue& parent = stack.back().value;
    // Only collections have children to wait for, so a parent that is no list is a mapping, whose
    // entries gather in members until it is done.
    if (parent.kind() == DataValue::Kind::List) {
      parent.MutableList().push_back(std::move(done.value));
    } else {
      stack.back().members.emplace_back(std::string(done.key), std::move(done.value));
    }
  }
  return result;
}

}  // namespace zarn::yaml

// JSON decoding: nlohmann-json's SAX parser feeds values straight into
// DataValue. Open objects and arrays sit on an explicit stack whose height
// is bounded, so neither the parse nor the later copies and destruction of
// the result can run deep.
#include <cctype>
#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <vector>

#include "libraries/utilities/json/json.h"

namespace zarn::json {
namespace {

constexpr std::size_t kMaxDepth = 1000;
constexpr std::string_view kUnexpectedEnd = "unexpected end of JSON input";

using Json = nlohmann::json;

// An object or array being filled.
struct Frame {
  bool isObject = false;
  std::vector<DataValue::Map::value_type> members;  // in the text's order, sorted on close
  DataValue::List elements;
  std::string key;  // key of the member whose value comes next
};

// The reader hands "-0" over as the integer 0, losing the sign that the
// JSON number form writes back. Flags, for each number of the text in order,
// whether it is written exactly "-0"; empty when the text has none.
std::vector<bool> negativeZeroFlags(std::string_view text) {
  std::vector<bool> flags;
  if (text.find("-0") == std::string_view::npos) return flags;
  bool any = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = i;
      ++i;
      while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) != 0 || text[i] == '.' ||
                                 text[i] == 'e' || text[i] == 'E' || text[i] == '+' || text[i] == '-')) {
        ++i;
      }
      const bool negativeZero = text.substr(start, i - start) == "-0";
      any = any || negativeZero;
      flags.push_back(negativeZero);
    } else {
      ++i;
    }
  }
  if (!any) flags.clear();
  return flags;
}

class Builder final : public nlohmann::json_sax<Json> {
 public:
  Builder(std::size_t inputSize, std::vector<bool> negativeZero)
      : inputSize_(inputSize), negativeZero_(std::move(negativeZero)) {}

  bool null() override { return add(DataValue::Null()); }
  bool boolean(bool value) override { return add(DataValue::Boolean(value)); }
  bool number_integer(number_integer_t value) override {
    return add(DataValue::Float(nextIsNegativeZero() ? -0.0 : static_cast<double>(value)));
  }
  bool number_unsigned(number_unsigned_t value) override {
    return add(DataValue::Float(nextIsNegativeZero() ? -0.0 : static_cast<double>(value)));
  }
  bool number_float(number_float_t value, const string_t& /*text*/) override {
    nextIsNegativeZero();
    return add(DataValue::Float(value));
  }
  bool string(string_t& value) override { return add(DataValue::Text(std::move(value))); }
  bool binary(binary_t& /*value*/) override { return fail("json: binary values are not supported"); }

  bool start_object(std::size_t /*elements*/) override { return open(true); }
  bool key(string_t& value) override {
    stack_.back().key = std::move(value);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t /*elements*/) override { return open(false); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t position, const std::string& /*lastToken*/,
                   const nlohmann::detail::exception& error) override {
    // The position counts the bytes the lexer read, so the offending byte is
    // the last one; past the input's size it ran into the end while still
    // expecting more.
    const std::size_t last = std::min(position, inputSize_);
    const std::string offset = std::to_string(last == 0 ? 0 : last - 1);
    if (done_) return fail("invalid JSON at offset " + offset + ": text after the value");
    if (position > inputSize_) return fail(std::string(kUnexpectedEnd));
    return fail("invalid JSON at offset " + offset + ": " + describe(error.what()));
  }

  Result<DataValue> take() {
    if (!error_.empty()) return Fail(std::move(error_));
    if (!done_) return Fail(std::string(kUnexpectedEnd));
    return std::move(root_);
  }

 private:
  // The reason within one of the parser's messages, without its prefix.
  static std::string describe(std::string_view message) {
    if (const std::size_t bracket = message.find("] "); message.starts_with("[") && bracket != message.npos) {
      message.remove_prefix(bracket + 2);
    }
    if (const std::size_t dash = message.find(" - "); dash != message.npos) message.remove_prefix(dash + 3);
    return std::string(message);
  }

  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  bool open(bool isObject) {
    if (stack_.size() >= kMaxDepth) return fail("json nested too deeply");
    stack_.emplace_back();
    stack_.back().isObject = isObject;
    return true;
  }

  bool close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    // A repeated key keeps its last value.
    return add(frame.isObject ? DataValue::TextMap(DataValue::Map::FromEntries(
                                    std::move(frame.members), DataValue::Map::Duplicates::KeepLast))
                              : DataValue::FromList(std::move(frame.elements)));
  }

  bool add(DataValue value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      done_ = true;
      return true;
    }
    Frame& top = stack_.back();
    if (top.isObject) {
      top.members.emplace_back(std::move(top.key), std::move(value));
    } else {
      top.elements.push_back(std::move(value));
    }
    return true;
  }

  // Whether the number the reader hands over now was written "-0".
  bool nextIsNegativeZero() {
    if (number_ >= negativeZero_.size()) return false;
    return negativeZero_[number_++];
  }

  std::size_t inputSize_;
  std::vector<bool> negativeZero_;
  std::size_t number_ = 0;
  std::vector<Frame> stack_;
  DataValue root_;
  bool done_ = false;
  std::string error_;
};

std::string_view jsonKindName(const DataValue& value) {
  switch (value.kind()) {
    case DataValue::Kind::Null:
      return "null";
    case DataValue::Kind::Boolean:
      return "boolean";
    case DataValue::Kind::Float:
      return "number";
    case DataValue::Kind::Text:
      return "string";
    case DataValue::Kind::List:
      return "array";
    default:
      return "object";
  }
}

}  // namespace

Result<DataValue> Decode(std::string_view text) {
  Builder builder(text.size(), negativeZeroFlags(text));
  try {
    Json::sax_parse(text.data(), text.data() + text.size(), &builder);
  } catch (const std::exception& error) {
    return Fail(std::string("json: ") + error.what());
  }
  return builder.take();
}

Result<DataValue::Map> DecodeObject(std::string_view text) {
  auto value = Decode(text);
  if (!value) return std::unexpected(std::move(value.error()));
  // null decodes into a map as nothing, leaving it empty.
  if (value->IsNull()) return DataValue::Map();
  if (value->kind() != DataValue::Kind::TextMap) {
    return Fail("cannot decode " + std::string(jsonKindName(*value)) + " into an object");
  }
  return std::move(value->MutableMap());
}

}  // namespace zarn::json

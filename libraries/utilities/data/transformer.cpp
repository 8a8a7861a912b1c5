#include "libraries/utilities/data/transformer.h"

#include <array>
#include <new>
#include <stdexcept>
#include <utility>

#include "libraries/utilities/data/handlers.h"
#include "libraries/utilities/data/parser.h"
#include "libraries/utilities/pathaccess/pathaccess.h"

namespace zarn::data {

struct Transformer::Impl {
  DataValue::Dataset dataset;
  DataValue handle;  // the dataset handle every evaluation starts from
  std::vector<Error> errors;
  tokenizer::Tokenizer parser;
  // Buffers kept between evaluations, so that a warm evaluation allocates
  // only the values it produces.
  Segments segments;
  std::string scratch;

  Result<DataValue> transform(std::string_view expression);
  Result<Evaluated> evaluate(std::string_view expression);
  Result<DataValue> step(TokenList tokens, const DataValue& current);
  Result<DataValue> path(TokenList tokens, const DataValue& current);
  Result<DataValue> index(TokenList tokens, const DataValue& current);
  Result<DataValue> notFound(std::string_view index);
};

namespace {

// Bytes after "path:" that keep an expression from being a plain path: the
// whitespace of the language, its separators "|" and ":", the quote, and
// NUL, at which the scanner stops.
constexpr std::array<bool, 256> kNotPlain = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view(" \t\n\r|:\"\0", 8)) table[c] = true;
  return table;
}();

// An expression that is "path:" followed by plain bytes scans as the path
// command and one token per run of those bytes, each token's text being the
// bytes themselves; the command joins them back into exactly that text. Such
// an expression is the lookup of that text in the dataset, so it needs no
// scan. `path` receives the text.
bool plainPath(std::string_view expression, std::string_view& path) {
  constexpr std::string_view kPathCommand = "path:";
  if (expression.size() <= kPathCommand.size() || !expression.starts_with(kPathCommand)) return false;
  const std::string_view rest = expression.substr(kPathCommand.size());
  for (char c : rest) {
    if (kNotPlain[static_cast<unsigned char>(c)]) return false;
  }
  path = rest;
  return true;
}

// The constant of static: a lone number or quoted string as itself, else
// the texts of all arguments joined without separator.
DataValue staticConstant(TokenList tokens) {
  if (argCount(tokens) == 1) {
    const tokenizer::Token& argument = *tokens[1];
    if (argument.IsFloat()) return DataValue::Float(argument.ValueFloat());
    if (argument.IsInteger()) return DataValue::Integer(argument.ValueInt());
  }
  std::string joined;
  for (const tokenizer::Token* argument : tokens.subspan(1)) argument->AppendUnescaped(joined);
  return DataValue::Text(std::move(joined));
}

Result<DataValue> dispatch(TokenList tokens, const DataValue& current) {
  switch (current.kind()) {
    case DataValue::Kind::Text:
      return handleStrings(tokens, current);
    case DataValue::Kind::Integer:
      return handleInteger(tokens, current.AsInteger());
    case DataValue::Kind::Float:
      return handleFloat(tokens, current.AsFloat());
    case DataValue::Kind::Boolean:
      return handleBoolean(tokens, current.AsBoolean());
    case DataValue::Kind::Null:
      return handleNil(tokens);
    case DataValue::Kind::Dataset: {
      static const DataValue::Map kNoMap;
      const DataValue::Dataset& dataset = current.AsDataset();
      return handleMap(tokens, dataset ? *dataset : kNoMap);
    }
    case DataValue::Kind::AnyMap:
    case DataValue::Kind::TextMap:
      // A map with text keys is handled like one with any keys; handleMap
      // reads it in place instead of a copy.
      return handleMap(tokens, current.AsMap());
    case DataValue::Kind::List:
      return Fail(std::string(commandText(tokens)) + " is not a valid command for value of type list");
    default:
      return Fail("the type " + std::string(kindName(current)) + " is not supported");
  }
}

}  // namespace

Result<DataValue> Transformer::Impl::transform(std::string_view expression) {
  if (std::string_view path; plainPath(expression, path)) return pathaccess::GetValue(handle, path);
  // The stream gives its tokens back to the pool on every way out.
  tokenizer::Stream stream = parser.ParseString(expression);
  ReadSegments(stream, segments);
  DataValue current = handle;
  for (const Segments::Range& range : segments.ranges) {
    auto next = step(TokenList(segments.tokens.data() + range.begin, range.size), current);
    if (!next) return next;
    current = std::move(*next);
  }
  return current;
}

Result<Evaluated> Transformer::Impl::evaluate(std::string_view expression) {
  if (std::string_view path; plainPath(expression, path)) {
    auto found = pathaccess::FindValue(handle, path);
    if (!found) return std::unexpected(std::move(found.error()));
    if (found->text != nullptr) return Evaluated::ViewingText(*found->text);
    return Evaluated::Viewing(*found->value);
  }
  auto value = transform(expression);
  if (!value) return std::unexpected(std::move(value.error()));
  return Evaluated(std::move(*value));
}

Result<DataValue> Transformer::Impl::step(TokenList tokens, const DataValue& current) {
  switch (tokens[0]->Key()) {
    case PipeReflectionIsNil:
      return DataValue::Boolean(current.IsNull());
    case PipeCmdStatic:
      return staticConstant(tokens);
    case PipeCmdPath:
      return path(tokens, current);
    case PipeCmdIndex:
      return index(tokens, current);
    default:
      return dispatch(tokens, current);
  }
}

Result<DataValue> Transformer::Impl::path(TokenList tokens, const DataValue& current) {
  if (argCount(tokens) == 0) return Fail("invalid path command");
  std::string_view joined;
  if (argCount(tokens) == 1) {
    joined = tokens[1]->ValueUnescaped(scratch);
  } else {
    scratch.clear();
    for (const tokenizer::Token* argument : tokens.subspan(1)) argument->AppendUnescaped(scratch);
    joined = scratch;
  }
  return pathaccess::GetValue(current, joined);
}

Result<DataValue> Transformer::Impl::notFound(std::string_view index) {
  errors.emplace_back("index not found: " + std::string(index));
  return DataValue::Null();
}

Result<DataValue> Transformer::Impl::index(TokenList tokens, const DataValue& current) {
  if (argCount(tokens) != 1) return Fail("invalid index command");
  const std::string_view key = tokens[1]->ValueUnescaped(scratch);
  switch (current.kind()) {
    case DataValue::Kind::Dataset: {
      const DataValue::Dataset& map = current.AsDataset();
      if (!map) return Fail("index command on nil map");
      const auto found = map->find(key);
      if (found == map->end()) return Fail("index " + std::string(key) + " not found");
      return found->second;
    }
    case DataValue::Kind::AnyMap:
    case DataValue::Kind::TextMap: {
      const auto found = current.AsMap().find(key);
      if (found == current.AsMap().end()) return notFound(key);
      return found->second;
    }
    case DataValue::Kind::List:
    case DataValue::Kind::TextList: {
      const auto position = parseInteger(key);
      if (!position) return std::unexpected(position.error());
      const bool isList = current.kind() == DataValue::Kind::List;
      const auto size =
          static_cast<std::int64_t>(isList ? current.AsList().size() : current.AsTextList().size());
      // Positions beyond the end read as absent elements.
      if (*position < 0 || *position >= size) return notFound(key);
      const auto at = static_cast<std::size_t>(*position);
      if (!isList) return DataValue::Text(current.AsTextList()[at]);
      if (current.AsList()[at].IsNull()) return notFound(key);
      return current.AsList()[at];
    }
    default:
      return pathaccess::GetValue(current, key);
  }
}

Evaluated::Evaluated(Evaluated&& other) noexcept
    : owned_(std::move(other.owned_)),
      value_(other.value_ == &other.owned_ ? &owned_ : other.value_),
      text_(other.text_) {}

const DataValue& Evaluated::Value() const {
  if (text_ != nullptr && value_ == nullptr) {
    owned_ = DataValue::Text(*text_);
    value_ = &owned_;
  }
  return *value_;
}

DataValue Evaluated::Take() {
  if (value_ == &owned_) return std::move(owned_);
  if (text_ != nullptr) return DataValue::Text(*text_);
  return *value_;
}

Transformer::Transformer(DataValue::Dataset dataset) : impl_(std::make_unique<Impl>()) {
  impl_->dataset = std::move(dataset);
  impl_->handle = DataValue::DatasetHandle(impl_->dataset);
  initTokenizer(impl_->parser);
}

Transformer::~Transformer() = default;

// The result limits keep allocations bounded. A heap that is exhausted all
// the same ends the whole command (std::bad_alloc goes on to it): taken as
// the failure of one expression, it would leave a page that looks generated.
Result<DataValue> Transformer::Transform(std::string_view expression) {
  try {
    return impl_->transform(expression);
  } catch (const std::length_error&) {
    return Fail("result too large");
  }
}

Result<Evaluated> Transformer::Evaluate(std::string_view expression) {
  try {
    return impl_->evaluate(expression);
  } catch (const std::length_error&) {
    return Fail("result too large");
  }
}

const DataValue::Dataset& Transformer::Dataset() const { return impl_->dataset; }

const std::vector<Error>& Transformer::Errors() const { return impl_->errors; }

std::unique_ptr<Transformer> NewTransformer(DataValue::Dataset dataset) {
  return std::make_unique<Transformer>(std::move(dataset));
}

}  // namespace zarn::data

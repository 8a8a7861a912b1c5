#include "libraries/utilities/data/transformer.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "libraries/utilities/data/handlers.h"
#include "libraries/utilities/data/parser.h"
#include "libraries/utilities/pathaccess/pathaccess.h"

namespace zarn::data {

struct Transformer::Impl {
  DataValue::Dataset dataset;
  std::vector<Error> errors;
  tokenizer::Tokenizer parser;
  // Buffers kept between evaluations, so that a warm evaluation allocates
  // only the values it produces.
  Segments segments;
  std::string scratch;

  Result<DataValue> transform(std::string_view expression);
  Result<DataValue> step(TokenList tokens, const DataValue& current);
  Result<DataValue> path(TokenList tokens, const DataValue& current);
  Result<DataValue> index(TokenList tokens, const DataValue& current);
  Result<DataValue> notFound(std::string_view index);
};

namespace {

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
  // The stream gives its tokens back to the pool on every way out.
  tokenizer::Stream stream = parser.ParseString(expression);
  ReadSegments(stream, segments);
  DataValue current = DataValue::DatasetHandle(dataset);
  for (const Segments::Range& range : segments.ranges) {
    auto next = step(TokenList(segments.tokens.data() + range.begin, range.size), current);
    if (!next) return next;
    current = std::move(*next);
  }
  return current;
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

Transformer::Transformer(DataValue::Dataset dataset) : impl_(std::make_unique<Impl>()) {
  impl_->dataset = std::move(dataset);
  initTokenizer(impl_->parser);
}

Transformer::~Transformer() = default;

Result<DataValue> Transformer::Transform(std::string_view expression) {
  // The result limits keep allocations bounded; this is the last guard
  // that keeps an exhausted heap from ending the program.
  try {
    return impl_->transform(expression);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  } catch (const std::length_error&) {
    return Fail("out of memory");
  }
}

const DataValue::Dataset& Transformer::Dataset() const { return impl_->dataset; }

const std::vector<Error>& Transformer::Errors() const { return impl_->errors; }

std::unique_ptr<Transformer> NewTransformer(DataValue::Dataset dataset) {
  return std::make_unique<Transformer>(std::move(dataset));
}

}  // namespace zarn::data

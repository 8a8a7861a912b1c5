// Fuzz target: scan the input with a tokenizer configured like the
// expression language's, with the first byte choosing the scanner flags and
// the scan form. Every token's accessors run; the stream must hold Len()
// tokens linked both ways, with offsets inside the input in increasing
// order; a second scan after Close must reuse the pooled tokens. A broken
// invariant traps.
#include "libraries/tokenizer/tokenizer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "libraries/tokenizer/helpers.h"
#include "libraries/tokenizer/stream.h"
#include "libraries/tokenizer/token.h"

namespace {

using zarn::tokenizer::Stream;
using zarn::tokenizer::Token;
using zarn::tokenizer::Tokenizer;

void configure(Tokenizer& t, unsigned flags) {
  t.DefineTokens(1, {"|"}).DefineTokens(2, {":"}).DefineTokens(3, {"len", "length"});
  t.DefineTokens(4, {"path", "static", "index"}).DefineTokens(5, {"+", "-", "*", "/", "%", "?", "!"});
  t.DefineTokens(6, {"<=", "<", "=="}).DefineTokens(3, {"len", "size"});
  t.DefineStringToken(10, "\"", "\"").SetEscapeSymbol('\\');
  t.DefineStringToken(11, "'", "'");
  t.DefineStringToken(12, "{{", "}}")
      .SetEscapeSymbol('\\')
      .SetSpecialSymbols(zarn::tokenizer::DefaultStringEscapes());
  t.DefineStringToken(13, "", "x");  // no opening delimiter: never scanned
  if (flags & 1) t.AllowKeywordUnderscore();
  if (flags & 2) t.AllowNumbersInKeyword();
  if (flags & 4) t.AllowNumberUnderscore();
  if (flags & 8) t.StopOnUnknown();
}

bool within(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// Walks the stream's links and checks them; returns the token count.
std::int64_t check(Stream& stream, std::string_view input) {
  if (stream.Parsed() < 0 || static_cast<std::size_t>(stream.Parsed()) > input.size()) __builtin_trap();
  std::int64_t count = 0;
  std::int64_t lastOffset = -1;
  const Token* previous = nullptr;
  std::string scratch;
  for (const Token* token = stream.Head(); token != nullptr; token = token->Next()) {
    if (token->Prev() != previous || token->ID() != count) __builtin_trap();
    if (token->Offset() <= lastOffset || static_cast<std::size_t>(token->Offset()) > input.size())
      __builtin_trap();
    if (within(token->Value(), input) && token->Value().data() != input.data() + token->Offset())
      __builtin_trap();
    lastOffset = token->Offset();
    (void)token->ValueInt();
    (void)token->ValueFloat();
    (void)token->ValueUnescaped(scratch);
    (void)token->String();
    previous = token;
    ++count;
  }
  if (count != stream.Len()) __builtin_trap();
  // The cursor walks the same tokens.
  std::int64_t walked = 0;
  for (; stream.CurrentToken() != nullptr && stream.IsValid(); stream.GoNext()) ++walked;
  if (walked != count) __builtin_trap();
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  Tokenizer t;
  configure(t, flags);
  std::int64_t first = 0;
  {
    Stream stream = (flags & 16) ? t.ParseBytes(input) : t.ParseString(input);
    first = check(stream, input);
  }
  const std::size_t pooled = t.PoolSize();
  if (pooled < static_cast<std::size_t>(first)) __builtin_trap();
  Stream again = (flags & 16) ? t.ParseBytes(input) : t.ParseString(input);
  if (check(again, input) != first || t.PoolSize() != pooled) __builtin_trap();
  again.Close();
  return 0;
}

// Tokens of the configurable lexer: keys, string kinds and the token record
// with its read-only accessors.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::tokenizer {

// A token's kind. Positive keys belong to the caller (defined tokens and
// string kinds); zero and the negative keys are the built-in kinds.
using TokenKey = std::int64_t;

inline constexpr TokenKey TokenUndef = 0;
inline constexpr TokenKey TokenKeyword = -1;
inline constexpr TokenKey TokenInteger = -2;
inline constexpr TokenKey TokenFloat = -3;
// Every string kind scans with this key; the kind's own key is StringKey().
inline constexpr TokenKey TokenString = -4;
inline constexpr TokenKey TokenStringFragment = -5;
inline constexpr TokenKey TokenUnknown = -6;

struct QuoteInjectSettings {
  TokenKey StartKey = TokenUndef;
  TokenKey EndKey = TokenUndef;
};

// One string kind: delimiters, escape byte and special symbols.
struct StringSettings {
  TokenKey Key = TokenUndef;
  std::string StartToken;
  std::string EndToken;
  // 0: the kind has no escape byte.
  char EscapeSymbol = 0;
  // An escaped byte found here is replaced by the mapped byte.
  std::map<char, char> SpecSymbols;
  // Recorded for callers; the scanner does not interrupt strings at them.
  std::vector<QuoteInjectSettings> Injects;

  StringSettings& SetEscapeSymbol(char symbol);
  StringSettings& SetSpecialSymbols(std::map<char, char> symbols);
  StringSettings& AddInjection(TokenKey startKey, TokenKey endKey);
};

class Tokenizer;
class Stream;

// One token. Value and indent are views into the parsed input (or into the
// registered text of a defined token): the caller keeps the input alive and
// unchanged while it uses the token. Tokens belong to their tokenizer's pool
// and are lent to one stream; they must not be used after the stream closes.
class Token {
 public:
  Token() = default;
  Token(const Token&) = delete;
  Token& operator=(const Token&) = delete;

  std::int64_t ID() const { return id_; }
  TokenKey Key() const { return key_; }
  std::string_view Value() const { return value_; }
  std::string_view ValueString() const { return value_; }
  std::int64_t Line() const { return line_; }
  std::int64_t Offset() const { return offset_; }
  std::string_view Indent() const { return indent_; }
  // The string kind of a string token, else null.
  const tokenizer::StringSettings* StringSettings() const { return string_; }
  // The kind's own key; TokenString for a token without string kind.
  TokenKey StringKey() const { return string_ != nullptr ? string_->Key : TokenString; }
  // Neighbours in the stream, null at either end.
  const Token* Prev() const { return prev_; }
  const Token* Next() const { return next_; }

  bool IsValid() const { return key_ != TokenUndef; }
  bool IsKeyword() const { return key_ == TokenKeyword; }
  bool IsInteger() const { return key_ == TokenInteger; }
  bool IsFloat() const { return key_ == TokenFloat; }
  bool IsNumber() const { return key_ == TokenInteger || key_ == TokenFloat; }
  bool IsString() const { return key_ == TokenString || key_ == TokenStringFragment; }
  template <class... Keys>
  bool Is(TokenKey key, Keys... keys) const {
    return key_ == key || ((key_ == keys) || ...);
  }

  // Integer tokens: their decimal value, 9223372036854775807 when too large.
  // Float tokens: their value truncated toward zero (saturated at the 64-bit
  // range, 0 for not-a-number). Every other token: 0.
  std::int64_t ValueInt() const;
  // Float tokens: their value (infinity beyond the range). Integer tokens:
  // ValueInt as a float. Every other token: 0.
  double ValueFloat() const;
  // The content of a string token without its delimiters and with escapes
  // resolved; other tokens give their value. The result is a view of the
  // value when nothing needs resolving, else a view of `scratch`.
  std::string_view ValueUnescaped(std::string& scratch) const;
  std::string ValueUnescapedString() const;
  // Appends what ValueUnescaped gives to `out`.
  void AppendUnescaped(std::string& out) const;
  // A multi-line description for debugging.
  std::string String() const;

  // The shared, never-changed undefined token (id -1, key TokenUndef) that
  // marks the position past the last token of a stream.
  static const Token& Undefined();

 private:
  friend class Tokenizer;
  friend class Stream;
  friend class Scanner;

  struct UndefinedTag {};
  explicit Token(UndefinedTag) : id_(-1) {}
  // Puts every field back to the state of a fresh token.
  void clear();

  std::int64_t id_ = 0;
  TokenKey key_ = TokenUndef;
  std::string_view value_;
  std::int64_t line_ = 0;
  std::int64_t offset_ = 0;
  std::string_view indent_;
  const tokenizer::StringSettings* string_ = nullptr;
  Token* prev_ = nullptr;
  Token* next_ = nullptr;
};

}  // namespace zarn::tokenizer

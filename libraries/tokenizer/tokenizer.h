// The configurable lexer: defined token texts under the caller's keys,
// string kinds, and built-in rules for keywords, numbers and unknown bytes.
// A tokenizer is configured once after New() and then scans any number of
// texts into streams; its token pool recycles the tokens of closed streams.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/tokenizer/stream.h"
#include "libraries/tokenizer/token.h"

namespace zarn::tokenizer {

// Behaviour switches of the scanner.
inline constexpr std::uint16_t fStopOnUnknown = 1;           // stop at a byte no rule accepts
inline constexpr std::uint16_t fAllowKeywordUnderscore = 2;  // "_" anywhere in a keyword
inline constexpr std::uint16_t fAllowNumberUnderscore = 4;   // "_" among integer-part digits
inline constexpr std::uint16_t fAllowNumberInKeyword = 8;    // digits after a keyword's first character

// One registered text under its key.
struct TokenRef {
  TokenKey Key = TokenUndef;
  std::string_view Token;  // refers to the tokenizer's own copy of the text
};

class Tokenizer {
 public:
  Tokenizer();
  ~Tokenizer();
  // Streams and tokens refer to their tokenizer, which therefore stays put.
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  Tokenizer& AllowKeywordUnderscore();
  Tokenizer& AllowNumbersInKeyword();
  Tokenizer& AllowNumberUnderscore();
  Tokenizer& StopOnUnknown();
  std::uint16_t Flags() const { return flags_; }

  // Registers `texts` under `key` (ignored for a key of 0 or below). A second
  // call for one key replaces the key's list; the earlier texts stay in the
  // first-byte index. Empty texts are skipped: they would match everywhere.
  Tokenizer& DefineTokens(TokenKey key, std::span<const std::string_view> texts);
  Tokenizer& DefineTokens(TokenKey key, std::initializer_list<std::string_view> texts);

  // A new string kind with the two delimiters, no escape byte, no special
  // symbols. Only a kind with a non-empty opening delimiter is scanned. The
  // settings live as long as the tokenizer.
  StringSettings& DefineStringToken(TokenKey key, std::string_view startToken, std::string_view endToken);

  // Scans the whole text at once. Token values refer to `text`, which the
  // caller keeps alive and unchanged while it uses the stream.
  Stream ParseString(std::string_view text);
  Stream ParseBytes(std::string_view bytes);

  // The texts of the last definition call for `key`; empty when none.
  std::span<const TokenRef> Tokens(TokenKey key) const;
  // Every registered text that begins with `firstByte`, longest first.
  std::span<const TokenRef> Index(unsigned char firstByte) const;
  std::string_view WhiteSpaces() const { return wSpaces_; }
  // Tokens made so far (lent out or waiting in the pool).
  std::size_t PoolSize() const { return pool_.size(); }

 private:
  friend class Stream;
  friend class Scanner;

  // A cleared token from the pool, or a new one when the pool is empty.
  Token* takeToken();
  // Clears `token` and puts it back into the pool.
  void freeToken(Token* token);

  // A copy of `text` that lives as long as the tokenizer.
  std::string_view storeText(std::string_view text);
  // Sorts every registered text into the first-byte index after the
  // definitions changed.
  void buildIndex() const;

  // The registered texts of one definition call: a run of definitions_.
  struct KeyRange {
    TokenKey key;
    std::size_t begin;
    std::size_t count;
  };

  std::uint16_t flags_ = 0;
  std::vector<TokenRef> definitions_;  // every registration, in call order
  std::vector<KeyRange> tokens_;       // by key: the runs of the last call per key
  // The first-byte index: every registration ordered by first byte, then
  // longest first; the texts beginning with byte b are the run from
  // indexStart_[b] to indexStart_[b + 1]. Rebuilt on first use after a change.
  mutable std::vector<TokenRef> index_;
  mutable std::array<std::uint32_t, 257> indexStart_ = {};
  mutable bool indexStale_ = false;
  std::vector<std::unique_ptr<char[]>> textChunks_;  // storage of the registered texts
  char* chunkNext_ = nullptr;                        // the unused end of the last chunk
  std::size_t chunkFree_ = 0;
  std::deque<StringSettings> kinds_;
  std::vector<const StringSettings*> quotes_;  // kinds with an opening delimiter, in order
  std::string wSpaces_ = " \t\n\r";
  std::array<bool, 256> isSpace_ = {};
  std::deque<Token> pool_;
  Token* free_ = nullptr;  // free list through Token::next_
};

// A tokenizer without flags, definitions or string kinds, with the default
// whitespace bytes (space, TAB, LF, CR) and an empty pool.
Tokenizer New();

}  // namespace zarn::tokenizer

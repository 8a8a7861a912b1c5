// The tokens of one scan, linked in input order, with a cursor.
#pragma once

#include <cstdint>
#include <string_view>

#include "libraries/tokenizer/token.h"

namespace zarn::tokenizer {

class Tokenizer;

// A stream borrows its tokens from its tokenizer's pool and gives them back
// on Close (or when it is destroyed); the tokenizer must outlive it.
class Stream {
 public:
  Stream() = default;
  Stream(Stream&& other) noexcept;
  Stream& operator=(Stream&& other) noexcept;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream();

  // False only past the end (the current token is the undefined token). A
  // stream without tokens is valid but has no current token.
  bool IsValid() const { return current_ != &Token::Undefined(); }
  // The current token; null for a stream without tokens.
  const Token* CurrentToken() const { return current_; }
  // On to the next token; from the last token past the end; from past the
  // end back onto the last token.
  Stream& GoNext();
  // Returns every token to the pool; the tokens must not be used afterwards.
  void Close();

  std::int64_t Len() const { return len_; }
  // The first token; null for a stream without tokens, the undefined token
  // once closed.
  const Token* Head() const { return closed_ ? &Token::Undefined() : first_; }
  // The whitespace after the last token.
  std::string_view WsTail() const { return wsTail_; }
  // The number of input bytes consumed by the scan.
  std::int64_t Parsed() const { return parsed_; }

 private:
  friend class Scanner;

  Tokenizer* t_ = nullptr;
  std::int64_t len_ = 0;
  const Token* current_ = nullptr;
  const Token* prev_ = nullptr;
  Token* first_ = nullptr;
  bool closed_ = false;
  std::string_view wsTail_;
  std::int64_t parsed_ = 0;
};

}  // namespace zarn::tokenizer

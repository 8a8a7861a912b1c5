/*
 * Moves a cursor over a scan's linked tokens and hands the tokens back to the pool. Ownership sits
 * in t_ and first_: a move empties the source, so a chain is returned once, by Close, which the
 * destructor and move assignment also call. After Close the cursor stands on the undefined token.
 */
#include "libraries/tokenizer/stream.h"

#include <utility>

#include "libraries/tokenizer/tokenizer.h"

namespace zarn::tokenizer {

Stream::Stream(Stream&& other) noexcept
    : t_(std::exchange(other.t_, nullptr)),
      len_(std::exchange(other.len_, 0)),
      current_(std::exchange(other.current_, nullptr)),
      prev_(std::exchange(other.prev_, nullptr)),
      first_(std::exchange(other.first_, nullptr)),
      closed_(std::exchange(other.closed_, false)),
      wsTail_(std::exchange(other.wsTail_, {})),
      parsed_(std::exchange(other.parsed_, 0)) {}

Stream& Stream::operator=(Stream&& other) noexcept {
  if (this != &other) {
    // The tokens held so far go back to their own pool before t_ and first_ are overwritten.
    Close();
    t_ = std::exchange(other.t_, nullptr);
    len_ = std::exchange(other.len_, 0);
    current_ = std::exchange(other.current_, nullptr);
    prev_ = std::exchange(other.prev_, nullptr);
    first_ = std::exchange(other.first_, nullptr);
    closed_ = std::exchange(other.closed_, false);
    wsTail_ = std::exchange(other.wsTail_, {});
    parsed_ = std::exchange(other.parsed_, 0);
  }
  return *this;
}

Stream::~Stream() { Close(); }

Stream& Stream::GoNext() {
  if (current_ == nullptr) return *this;
  const Token* undefined = &Token::Undefined();
  if (current_ != undefined) {
    if (current_->Next() != nullptr) {
      current_ = current_->Next();
    } else {
      // The undefined token has no link back, so prev_ keeps the last token for the next call to
      // return to.
      prev_ = current_;
      current_ = undefined;
    }
  } else if (prev_ != nullptr) {
    current_ = std::exchange(prev_, nullptr);
  }
  return *this;
}

void Stream::Close() {
  if (t_ != nullptr) {
    Token* token = first_;
    while (token != nullptr) {
      // Read first, since a freed token belongs to the pool and its link may no longer hold.
      Token* next = token->next_;
      t_->freeToken(token);
      token = next;
    }
  }
  first_ = nullptr;
  prev_ = nullptr;
  current_ = &Token::Undefined();
  closed_ = true;
  len_ = 0;
}

}  // namespace zarn::tokenizer

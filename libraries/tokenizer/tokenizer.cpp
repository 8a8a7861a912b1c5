/*
 * Collects the lexer's configuration and owns the tokens it lends out. An accepted definition
 * copies its texts into chunk storage, appends them to definitions_ and records the run for its
 * key; the next lookup by first byte rebuilds the sorted index. Closed streams return their tokens
 * to a free list, which is drawn on before the pool grows. Streams hold pointers into this object,
 * so it has to outlive them.
 */
#include "libraries/tokenizer/tokenizer.h"

#include <algorithm>

namespace zarn::tokenizer {

Tokenizer::Tokenizer() {
  for (char c : wSpaces_) isSpace_[static_cast<unsigned char>(c)] = true;
}

Tokenizer::~Tokenizer() = default;

// Returns a prvalue, which is built directly in the caller's variable, so the deleted copy
// constructor is not needed.
Tokenizer New() { return Tokenizer(); }

Tokenizer& Tokenizer::AllowKeywordUnderscore() {
  flags_ |= fAllowKeywordUnderscore;
  return *this;
}

Tokenizer& Tokenizer::AllowNumbersInKeyword() {
  flags_ |= fAllowNumberInKeyword;
  return *this;
}

Tokenizer& Tokenizer::AllowNumberUnderscore() {
  flags_ |= fAllowNumberUnderscore;
  return *this;
}

Tokenizer& Tokenizer::StopOnUnknown() {
  flags_ |= fStopOnUnknown;
  return *this;
}

Tokenizer& Tokenizer::DefineTokens(TokenKey key, std::initializer_list<std::string_view> texts) {
  return DefineTokens(key, std::span<const std::string_view>(texts.begin(), texts.size()));
}

Tokenizer& Tokenizer::DefineTokens(TokenKey key, std::span<const std::string_view> texts) {
  if (key <= TokenUndef) return *this;
  const std::size_t begin = definitions_.size();
  for (std::string_view text : texts) {
    // Only stored texts count towards the run: {"len", "", "l"} gives a run of 2.
    if (!text.empty()) definitions_.push_back({key, storeText(text)});
  }
  const KeyRange range{key, begin, definitions_.size() - begin};
  const auto at = std::lower_bound(tokens_.begin(), tokens_.end(), key,
                                   [](const KeyRange& r, TokenKey k) { return r.key < k; });
  if (at != tokens_.end() && at->key == key) {
    *at = range;  // the earlier texts stay in definitions_ and so in the index
  } else {
    // Inserting at the lower bound keeps tokens_ sorted by key, which the binary search in
    // Tokens() relies on.
    tokens_.insert(at, range);
  }
  indexStale_ = true;
  return *this;
}

std::string_view Tokenizer::storeText(std::string_view text) {
  constexpr std::size_t kChunkSize = 1024;
  if (text.size() > chunkFree_) {
    const std::size_t size = std::max(kChunkSize, text.size());
    // A text that does not fit starts a new chunk and the old remainder is given up: after 1000
    // bytes, a text of 100 finds only 24 free. Existing chunks stay where they are, so earlier
    // views remain valid.
    textChunks_.push_back(std::make_unique<char[]>(size));
    chunkNext_ = textChunks_.back().get();
    chunkFree_ = size;
  }
  char* at = chunkNext_;
  std::copy(text.begin(), text.end(), at);
  chunkNext_ += text.size();
  chunkFree_ -= text.size();
  return {at, text.size()};
}

void Tokenizer::buildIndex() const {
  index_ = definitions_;
  // Stable, so texts of one length keep their order of registration.
  std::stable_sort(index_.begin(), index_.end(), [](const TokenRef& a, const TokenRef& b) {
    const auto byteA = static_cast<unsigned char>(a.Token.front());
    const auto byteB = static_cast<unsigned char>(b.Token.front());
    if (byteA != byteB) return byteA < byteB;
    return a.Token.size() > b.Token.size();
  });
  std::size_t position = 0;
  // A byte that begins no text gets an empty run, both bounds being equal; the extra entry 256
  // closes the run of byte 255.
  for (std::size_t byte = 0; byte < 256; ++byte) {
    indexStart_[byte] = static_cast<std::uint32_t>(position);
    while (position < index_.size() && static_cast<unsigned char>(index_[position].Token.front()) == byte) {
      ++position;
    }
  }
  indexStart_[256] = static_cast<std::uint32_t>(index_.size());
  indexStale_ = false;
}

std::span<const TokenRef> Tokenizer::Index(unsigned char firstByte) const {
  if (indexStale_) buildIndex();
  return std::span<const TokenRef>(index_).subspan(indexStart_[firstByte],
                                                   indexStart_[firstByte + 1] - indexStart_[firstByte]);
}

StringSettings& Tokenizer::DefineStringToken(TokenKey key, std::string_view startToken,
                                             std::string_view endToken) {
  // A deque does not move its elements when it grows at the end, so the pointers in quotes_ and
  // the returned reference stay valid.
  StringSettings& kind = kinds_.emplace_back();
  kind.Key = key;
  kind.StartToken = startToken;
  kind.EndToken = endToken;
  if (!kind.StartToken.empty()) quotes_.push_back(&kind);
  return kind;
}

std::span<const TokenRef> Tokenizer::Tokens(TokenKey key) const {
  const auto at = std::lower_bound(tokens_.begin(), tokens_.end(), key,
                                   [](const KeyRange& r, TokenKey k) { return r.key < k; });
  if (at == tokens_.end() || at->key != key) return {};
  return std::span<const TokenRef>(definitions_).subspan(at->begin, at->count);
}

Stream Tokenizer::ParseString(std::string_view text) { return ParseBytes(text); }

Token* Tokenizer::takeToken() {
  if (free_ == nullptr) return &pool_.emplace_back();
  Token* token = free_;
  free_ = token->next_;
  token->next_ = nullptr;
  return token;
}

void Tokenizer::freeToken(Token* token) {
  token->clear();
  // The link now belongs to the free list, so a caller walking a chain must read it before this
  // call.
  token->next_ = free_;
  free_ = token;
}

}  // namespace zarn::tokenizer

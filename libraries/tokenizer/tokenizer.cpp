#include "libraries/tokenizer/tokenizer.h"

#include <algorithm>

namespace zarn::tokenizer {

Tokenizer::Tokenizer() {
  for (char c : wSpaces_) isSpace_[static_cast<unsigned char>(c)] = true;
}

Tokenizer::~Tokenizer() = default;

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
  std::vector<TokenRef> definitions;
  definitions.reserve(texts.size());
  for (std::string_view text : texts) {
    if (text.empty()) continue;
    const TokenRef definition{key, texts_.emplace_back(text)};
    definitions.push_back(definition);
    std::vector<TokenRef>& list = index_[static_cast<unsigned char>(text.front())];
    list.push_back(definition);
    std::stable_sort(list.begin(), list.end(),
                     [](const TokenRef& a, const TokenRef& b) { return a.Token.size() > b.Token.size(); });
  }
  tokens_[key] = std::move(definitions);
  return *this;
}

StringSettings& Tokenizer::DefineStringToken(TokenKey key, std::string_view startToken,
                                             std::string_view endToken) {
  StringSettings& kind = kinds_.emplace_back();
  kind.Key = key;
  kind.StartToken = startToken;
  kind.EndToken = endToken;
  if (!kind.StartToken.empty()) quotes_.push_back(&kind);
  return kind;
}

std::span<const TokenRef> Tokenizer::Tokens(TokenKey key) const {
  const auto found = tokens_.find(key);
  if (found == tokens_.end()) return {};
  return found->second;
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
  token->next_ = free_;
  free_ = token;
}

}  // namespace zarn::tokenizer

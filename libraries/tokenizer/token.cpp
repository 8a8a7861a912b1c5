/*
 * Sets up string kinds and interprets the raw text a token carries. A token stores only views, so
 * numbers are converted and escapes resolved anew on each call, guided by key_ for numbers and by
 * string_ for strings. ValueUnescaped and ValueUnescapedString both rely on AppendUnescaped to
 * resolve escapes.
 */
#include "libraries/tokenizer/token.h"

#include <utility>

#include "libraries/tokenizer/helpers.h"

namespace zarn::tokenizer {

StringSettings& StringSettings::SetEscapeSymbol(char symbol) {
  EscapeSymbol = symbol;
  return *this;
}

StringSettings& StringSettings::SetSpecialSymbols(std::map<char, char> symbols) {
  SpecSymbols = std::move(symbols);
  return *this;
}

StringSettings& StringSettings::AddInjection(TokenKey startKey, TokenKey endKey) {
  Injects.push_back({startKey, endKey});
  return *this;
}

void Token::clear() {
  id_ = 0;
  key_ = TokenUndef;
  value_ = {};
  line_ = 0;
  offset_ = 0;
  indent_ = {};
  string_ = nullptr;
  prev_ = nullptr;
  next_ = nullptr;
}

// There is one object for the whole program, which lets Stream recognise the end by comparing
// addresses.
const Token& Token::Undefined() {
  static const Token undefined(UndefinedTag{});
  return undefined;
}

std::int64_t Token::ValueInt() const {
  switch (key_) {
    case TokenInteger:
      return ReadDigitsSaturated(value_);
    case TokenFloat:
      // The fraction is dropped, so 2.9 gives 2; 1e400 reads as infinity and saturates.
      return TruncateToInt64(ReadFloatLiteral(value_));
    default:
      return 0;
  }
}

double Token::ValueFloat() const {
  switch (key_) {
    case TokenFloat:
      return ReadFloatLiteral(value_);
    case TokenInteger:
      // Above 2^53 not every integer has its own double, so large values may be rounded.
      return static_cast<double>(ValueInt());
    default:
      return 0;
  }
}

namespace {

// The content between the delimiters. The closing delimiter is only removed
// when it does not overlap the opening one (an unterminated string may end
// in the opening delimiter alone).
std::string_view contentOf(std::string_view value, const StringSettings& kind) {
  std::size_t begin = 0;
  if (value.starts_with(kind.StartToken)) begin = kind.StartToken.size();
  std::string_view content = value.substr(begin);
  if (!kind.EndToken.empty() && content.ends_with(kind.EndToken)) {
    content.remove_suffix(kind.EndToken.size());
  }
  return content;
}

}  // namespace

void Token::AppendUnescaped(std::string& out) const {
  if (string_ == nullptr) {
    out += value_;
    return;
  }
  const std::string_view content = contentOf(value_, *string_);
  const char escape = string_->EscapeSymbol;
  if (escape == 0 || content.find(escape) == std::string_view::npos) {
    out += content;
    return;
  }
  for (std::size_t i = 0; i < content.size(); ++i) {
    // An escape byte at the very end has nothing to resolve and is kept.
    if (content[i] != escape || i + 1 == content.size()) {
      out += content[i];
      continue;
    }
    // Stepping past the escaped byte keeps it from being read as an escape itself: with backslash
    // as the escape, two backslashes and an n give one backslash and an n, not a line feed.
    const char escaped = content[++i];
    const auto special = string_->SpecSymbols.find(escaped);
    // A byte without a mapping stands for itself, so an escaped quote becomes a plain quote.
    out += special != string_->SpecSymbols.end() ? special->second : escaped;
  }
}

std::string_view Token::ValueUnescaped(std::string& scratch) const {
  if (string_ == nullptr) return value_;
  const std::string_view content = contentOf(value_, *string_);
  const char escape = string_->EscapeSymbol;
  if (escape == 0 || content.find(escape) == std::string_view::npos) return content;
  // AppendUnescaped adds to what is there, so text from an earlier call has to go first. The
  // returned view holds only until scratch changes.
  scratch.clear();
  AppendUnescaped(scratch);
  return scratch;
}

std::string Token::ValueUnescapedString() const {
  std::string out;
  AppendUnescaped(out);
  return out;
}

std::string Token::String() const {
  std::string out = "{\n\tId: ";
  out += std::to_string(id_);
  out += "\n\tKey: ";
  out += std::to_string(key_);
  out += "\n\tValue: ";
  out += value_;
  out += "\n\tPosition: ";
  out += std::to_string(offset_);
  out += "\n\tIndent: ";
  out += std::to_string(indent_.size());
  out += " bytes\n\tLine: ";
  out += std::to_string(line_);
  out += "\n}";
  return out;
}

}  // namespace zarn::tokenizer

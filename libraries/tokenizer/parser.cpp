// The scanner: one pass over the input that turns it into the tokens of a
// stream, using a tokenizer's definitions.
#include <algorithm>

#include "libraries/tokenizer/helpers.h"
#include "libraries/tokenizer/tokenizer.h"
#include "libraries/utilities/text/text.h"

namespace zarn::tokenizer {

// Holds the state of one scan. token_ is the pending token, taken from the pool before its kind is
// known so that whitespace and line can be stored in it; emit then fills in the rest and links it.
// head_ and ptr_ are the first and last linked tokens, n_ their count. pos_ and line_ move
// together through advanceTo.
class Scanner {
 public:
  // A NUL byte ends the scan as if the input ended there.
  Scanner(Tokenizer& t, std::string_view input) : t_(t), str_(input.substr(0, input.find('\0'))) {}

  Stream Run();

 private:
  bool definedToken();
  bool keyword();
  bool number();
  bool quotedString();
  // Links the pending token after the last one and takes a fresh pending
  // token from the pool.
  void emit(TokenKey key, std::size_t begin, std::size_t end, std::string_view value);
  void emit(TokenKey key, std::size_t begin, std::size_t end) {
    emit(key, begin, end, str_.substr(begin, end - begin));
  }
  void advanceTo(std::size_t end) {
    line_ += std::count(str_.begin() + static_cast<std::ptrdiff_t>(pos_),
                        str_.begin() + static_cast<std::ptrdiff_t>(end), '\n');
    pos_ = end;
  }
  bool has(unsigned flag) const { return (t_.flags_ & flag) != 0; }

  Tokenizer& t_;
  std::string_view str_;
  std::size_t pos_ = 0;
  std::int64_t line_ = 1;
  Token* token_ = nullptr;
  Token* head_ = nullptr;
  Token* ptr_ = nullptr;
  std::int64_t n_ = 0;
};

Stream Tokenizer::ParseBytes(std::string_view bytes) { return Scanner(*this, bytes).Run(); }

// Each round skips whitespace, then tries four matchers in a fixed order; the first that matches
// has emitted its token and moved pos_. Reordering them can change which kind wins at a byte where
// two could start.
Stream Scanner::Run() {
  if (t_.indexStale_) t_.buildIndex();
  token_ = t_.takeToken();
  token_->line_ = 1;
  while (pos_ < str_.size()) {
    std::size_t end = pos_;
    while (end < str_.size() && t_.isSpace_[static_cast<unsigned char>(str_[end])]) ++end;
    if (end > pos_) {
      token_->indent_ = str_.substr(pos_, end - pos_);
      advanceTo(end);
      token_->line_ = line_;
    }
    if (pos_ >= str_.size()) break;
    if (definedToken() || keyword() || number() || quotedString()) continue;
    if (has(fStopOnUnknown)) break;
    // Only one byte is taken, so a multi-byte character that nothing matches is split.
    emit(TokenUnknown, pos_, pos_ + 1);
  }

  Stream stream;
  stream.t_ = &t_;
  stream.len_ = n_;
  stream.first_ = head_;
  stream.current_ = head_;
  // The pending token was never linked. Its indent is the whitespace after the last token, or
  // before the unknown byte that stopped the scan, and is read before the token goes back to the
  // pool.
  stream.wsTail_ = token_->indent_;
  stream.parsed_ = static_cast<std::int64_t>(pos_);
  t_.freeToken(token_);
  return stream;
}

void Scanner::emit(TokenKey key, std::size_t begin, std::size_t end, std::string_view value) {
  token_->key_ = key;
  token_->value_ = value;
  token_->offset_ = static_cast<std::int64_t>(begin);
  // Must run before the next pending token gets its line: after a string with one newline in it,
  // that token starts one line further down.
  advanceTo(end);
  token_->prev_ = ptr_;
  if (ptr_ != nullptr) {
    ptr_->next_ = token_;
  } else {
    head_ = token_;
  }
  ptr_ = token_;
  ++n_;
  token_ = t_.takeToken();
  token_->id_ = n_;
  token_->line_ = line_;
}

namespace {

// Whether `rest` begins with `text`, whose first byte is known to match.
// Defined texts are short, so a plain loop beats a call to memcmp.
bool continuesWith(std::string_view rest, std::string_view text) {
  if (text.size() > rest.size()) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (rest[i] != text[i]) return false;
  }
  return true;
}

}  // namespace

bool Scanner::definedToken() {
  const std::string_view rest = str_.substr(pos_);
  const auto byte = static_cast<unsigned char>(rest.front());
  // indexStart_ gives where the definitions for a first byte begin, and the next entry is their
  // end, so byte 255 reads entry 256. The first match in this range wins: with = and == both
  // defined, their order decides.
  const TokenRef* first = t_.index_.data() + t_.indexStart_[byte];
  const TokenRef* last = t_.index_.data() + t_.indexStart_[byte + 1];
  for (const TokenRef& definition : std::span<const TokenRef>(first, last)) {
    if (!continuesWith(rest, definition.Token)) continue;
    // A defined token's value is the registered text, not the input.
    emit(definition.Key, pos_, pos_ + definition.Token.size(), definition.Token);
    return true;
  }
  return false;
}

bool Scanner::keyword() {
  std::size_t end = pos_;
  while (end < str_.size()) {
    const unsigned char c = static_cast<unsigned char>(str_[end]);
    if (c < 0x80) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      const bool underscore = c == '_' && has(fAllowKeywordUnderscore);
      // A digit cannot come first. With the flag x1 is one keyword; without it x is followed by
      // the integer 1.
      const bool digit = end > pos_ && IsAsciiDigit(c) && has(fAllowNumberInKeyword);
      if (!letter && !underscore && !digit) break;
      ++end;
      continue;
    }
    std::size_t next = end;
    const char32_t character = text::DecodeUtf8(str_, next);
    // A replacement character that took one byte marks malformed UTF-8; one really present in the
    // input takes three.
    const bool invalid = character == text::kReplacementCharacter && next == end + 1;
    if (invalid || !text::IsLetter(character)) break;
    end = next;
  }
  if (end == pos_) return false;
  emit(TokenKeyword, pos_, end);
  return true;
}

bool Scanner::number() {
  if (!IsAsciiDigit(static_cast<unsigned char>(str_[pos_]))) return false;
  enum class Stage { Integer, Fraction, Exponent };
  Stage stage = Stage::Integer;
  // True while a point or exponent still waits for its first digit, which blocks a second point:
  // 1..2 stops after the float "1." and leaves ".2" to later rounds.
  bool needDigit = true;
  std::size_t end = pos_;
  const auto digitAt = [this](std::size_t i) {
    return i < str_.size() && IsAsciiDigit(static_cast<unsigned char>(str_[i]));
  };
  while (end < str_.size()) {
    const char c = str_[end];
    if (digitAt(end)) {
      needDigit = false;
      ++end;
    } else if (c == '_' && stage == Stage::Integer && has(fAllowNumberUnderscore)) {
      ++end;
    } else if (needDigit) {
      break;
    } else if (c == '.' && stage == Stage::Integer) {
      stage = Stage::Fraction;
      needDigit = true;
      ++end;
    } else if ((c == 'e' || c == 'E') && stage != Stage::Exponent) {
      // Looks ahead before taking the e: 2e+3 is one float, while 2em ends as the integer 2 with
      // em left over.
      if (digitAt(end + 1)) {
        end += 1;
      } else if (end + 1 < str_.size() && (str_[end + 1] == '+' || str_[end + 1] == '-') &&
                 digitAt(end + 2)) {
        end += 2;
      } else {
        break;
      }
      stage = Stage::Exponent;
      needDigit = true;
    } else {
      break;
    }
  }
  emit(stage == Stage::Integer ? TokenInteger : TokenFloat, pos_, end);
  return true;
}

// Tries the kinds in the order of quotes_ and takes the first whose opening delimiter fits.
// Without a closing delimiter the string runs to the end of the input and is still emitted.
bool Scanner::quotedString() {
  const std::string_view rest = str_.substr(pos_);
  for (const StringSettings* kind : t_.quotes_) {
    if (!rest.starts_with(kind->StartToken)) continue;
    std::size_t end = pos_ + kind->StartToken.size();
    bool escaped = false;
    while (end < str_.size()) {
      if (escaped) {
        // The escaped byte is passed over whatever it is, so an escaped quote does not end a
        // string closed by a quote.
        escaped = false;
        ++end;
      } else if (kind->EscapeSymbol != 0 && str_[end] == kind->EscapeSymbol) {
        escaped = true;
        ++end;
      } else if (str_.substr(end).starts_with(kind->EndToken)) {
        end += kind->EndToken.size();
        break;
      } else {
        ++end;
      }
    }
    // Set before emit, which replaces token_ with the next pending token.
    token_->string_ = kind;
    emit(TokenString, pos_, end);
    return true;
  }
  return false;
}

}  // namespace zarn::tokenizer

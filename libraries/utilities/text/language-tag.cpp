// Language tag syntax: the subtags are checked in order, each kind at most
// where the grammar allows it.
#include <array>
#include <string_view>

#include "libraries/utilities/text/text.h"

namespace zarn::text {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlphanum(char c) { return isAlpha(c) || isDigit(c); }

bool all(std::string_view subtag, bool (*test)(char)) {
  for (const char c : subtag) {
    if (!test(c)) return false;
  }
  return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  }
  return true;
}

// Tags of the older registry that the grammar does not describe.
constexpr std::array<std::string_view, 17> kIrregular = {
    "en-GB-oed", "i-ami", "i-bnn",     "i-default", "i-enochian", "i-hak",
    "i-klingon", "i-lux", "i-mingo",   "i-navajo",  "i-pwn",      "i-tao",
    "i-tay",     "i-tsu", "sgn-BE-FR", "sgn-BE-NL", "sgn-CH-DE",
};

// The subtags of a tag one at a time; an empty subtag (two hyphens, a
// hyphen at either end) ends the tag as not well-formed.
class Subtags {
 public:
  explicit Subtags(std::string_view tag) : rest_(tag) {}
  bool done() const { return done_; }
  std::string_view current() const { return current_; }
  void next() {
    if (rest_.data() == nullptr) {
      done_ = true;
      return;
    }
    const std::size_t hyphen = rest_.find('-');
    current_ = rest_.substr(0, hyphen);
    rest_ = hyphen == std::string_view::npos ? std::string_view() : rest_.substr(hyphen + 1);
    if (current_.empty()) bad_ = true;
  }
  bool bad() const { return bad_; }

 private:
  std::string_view rest_;
  std::string_view current_;
  bool done_ = false;
  bool bad_ = false;
};

// "x" followed by one or more subtags of 1 to 8 letters or digits.
bool privateUse(Subtags& subtags) {
  std::size_t count = 0;
  for (subtags.next(); !subtags.done(); subtags.next(), ++count) {
    const std::string_view s = subtags.current();
    if (subtags.bad() || s.size() > 8 || !all(s, isAlphanum)) return false;
  }
  return count > 0;
}

}  // namespace

bool IsWellFormedLanguageTag(std::string_view tag) {
  for (const std::string_view irregular : kIrregular) {
    if (equalsIgnoringCase(tag, irregular)) return true;
  }
  Subtags subtags(tag);
  subtags.next();
  if (subtags.bad()) return false;
  std::string_view s = subtags.current();
  if ((s.size() == 1) && (s[0] | 0x20) == 'x') return privateUse(subtags);
  if (s.size() < 2 || s.size() > 8 || !all(s, isAlpha)) return false;
  const bool shortLanguage = s.size() <= 3;
  subtags.next();
  // Up to three extended language subtags after a two- or three-letter language.
  for (int extlang = 0; shortLanguage && extlang < 3 && !subtags.done() && !subtags.bad(); ++extlang) {
    s = subtags.current();
    if (s.size() != 3 || !all(s, isAlpha)) break;
    subtags.next();
  }
  if (!subtags.done() && !subtags.bad() && subtags.current().size() == 4 && all(subtags.current(), isAlpha)) {
    subtags.next();  // script
  }
  if (!subtags.done() && !subtags.bad()) {
    s = subtags.current();
    if ((s.size() == 2 && all(s, isAlpha)) || (s.size() == 3 && all(s, isDigit))) subtags.next();  // region
  }
  while (!subtags.done() && !subtags.bad()) {  // variants
    s = subtags.current();
    const bool variant = (s.size() >= 5 && s.size() <= 8 && all(s, isAlphanum)) ||
                         (s.size() == 4 && isDigit(s[0]) && all(s, isAlphanum));
    if (!variant) break;
    subtags.next();
  }
  while (!subtags.done() && !subtags.bad()) {  // extensions: a singleton and subtags of 2 to 8
    s = subtags.current();
    if (s.size() != 1 || !isAlphanum(s[0]) || (s[0] | 0x20) == 'x') break;
    std::size_t count = 0;
    for (subtags.next(); !subtags.done() && !subtags.bad(); subtags.next(), ++count) {
      s = subtags.current();
      if (s.size() < 2 || s.size() > 8 || !all(s, isAlphanum)) break;
    }
    if (count == 0) return false;
  }
  if (subtags.bad()) return false;
  if (subtags.done()) return true;
  s = subtags.current();
  return s.size() == 1 && (s[0] | 0x20) == 'x' && privateUse(subtags);
}

}  // namespace zarn::text

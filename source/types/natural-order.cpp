// The natural order of keys: compared at their first differing character;
// letters by code point, a letter against a non-letter by class, and other
// characters by the numbers (runs of digits) they stand in.
#include "source/types/natural-order.h"

#include "libraries/utilities/text/text.h"

namespace zarn::types {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool isLetter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return text::IsLetter(c);
}

std::string_view digitRun(std::string_view text, std::size_t start) {
  std::size_t end = start;
  while (end < text.size() && isDigit(text[end])) ++end;
  return text.substr(start, end - start);
}

// Compares two runs of digits by value (-1, 0, 1); an empty run is zero.
int compareValue(std::string_view a, std::string_view b) {
  while (!a.empty() && a.front() == '0') a.remove_prefix(1);
  while (!b.empty() && b.front() == '0') b.remove_prefix(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < common && a[i] == b[i]) ++i;
  if (i == common) return a.size() < b.size();
  // The difference may lie inside a multi-byte character: start at its
  // first byte (the bytes before the difference are shared).
  std::size_t start = i;
  while (start > 0 && i - start < 3 && (isContinuation(a[start]) || isContinuation(b[start]))) --start;
  std::size_t nextA = start;
  std::size_t nextB = start;
  const char32_t ca = text::DecodeUtf8(a, nextA);
  const char32_t cb = text::DecodeUtf8(b, nextB);
  // Two invalid sequences both decode as U+FFFD: fall back to the bytes.
  if (ca == cb) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);

  const bool letterA = isLetter(ca);
  const bool letterB = isLetter(cb);
  if (letterA && letterB) return ca < cb;
  if (letterA != letterB) {
    const bool afterDigit = start > 0 && isDigit(a[start - 1]);
    return afterDigit ? letterA : letterB;
  }
  // The numbers compared are the whole runs of digits at the difference,
  // including the digits the two keys share before it: comparing only the
  // digits from the difference on would put 100 before 11 and make the order
  // inconsistent (11 < 20 < 100 < 11).
  std::size_t run = start;
  while (run > 0 && isDigit(a[run - 1])) --run;
  const std::string_view runA = digitRun(a, run);
  const std::string_view runB = digitRun(b, run);
  if (const int value = compareValue(runA, runB); value != 0) return value < 0;
  if (runA.size() != runB.size()) return runA.size() < runB.size();
  return ca < cb;
}

}  // namespace zarn::types

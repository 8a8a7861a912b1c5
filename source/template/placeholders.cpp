// Placeholder ids in a page's outputs: checking them, and putting the real
// ids in once the page's first id is known.
#include <algorithm>
#include <charconv>

#include "source/template/steps.h"

namespace zarn::prepare {
namespace {

// "\0(" starts a deferred log content whose node may render further,
// "\0[" one whose node was rendered whole; "\0)" ends both.
constexpr char kDeferredCut = '(';
constexpr char kDeferredWhole = '[';
constexpr std::string_view kDeferredEnd{"\0)", 2};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The k of the whole placeholder at `at` (a NUL), or 0: width digits, no
// digit right after them, and a k the page drew.
std::int64_t placeholderAt(std::string_view text, std::size_t at, const util::PlaceholderIds& ids) {
  if (text.size() - at - 1 < ids.width) return 0;
  std::int64_t k = 0;
  for (std::size_t i = at + 1; i <= at + ids.width; ++i) {
    if (!isDigit(text[i]) || k > ids.drawn) return 0;
    k = k * 10 + (text[i] - '0');
  }
  if (at + ids.width + 1 < text.size() && isDigit(text[at + ids.width + 1])) return 0;
  return k <= ids.drawn ? k : 0;
}

bool isDeferredStart(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && (text[at + 1] == kDeferredCut || text[at + 1] == kDeferredWhole);
}

// A deferred log content starting at `at`.
struct Deferred {
  std::string_view inner;
  bool whole = false;
  std::size_t end = 0;  // after its end mark
  // The bytes of `inner` up to a placeholder the rendering cut, and the
  // placeholders in them.
  std::size_t kept = 0;
  std::size_t placeholders = 0;
};

std::optional<Deferred> deferredAt(std::string_view text, std::size_t at, const util::PlaceholderIds& ids) {
  const std::size_t close = text.find(kDeferredEnd, at + 2);
  if (close == std::string_view::npos) return std::nullopt;
  Deferred deferred{text.substr(at + 2, close - at - 2), text[at + 1] == kDeferredWhole, close + 2, 0, 0};
  const std::string_view inner = deferred.inner;
  deferred.kept = inner.size();
  for (std::size_t nul = inner.find('\0'); nul != std::string_view::npos; nul = inner.find('\0', nul + 1)) {
    if (placeholderAt(inner, nul, ids) != 0) {
      ++deferred.placeholders;
      continue;
    }
    // Only the end of a rendering that stopped early can cut one.
    const bool cutAtEnd = !deferred.whole && inner.size() - nul <= ids.width &&
                          std::all_of(inner.begin() + static_cast<std::ptrdiff_t>(nul) + 1, inner.end(), isDigit);
    if (!cutAtEnd) return std::nullopt;
    deferred.kept = nul;
    break;
  }
  // A rendering that stopped early holds more than the cut looks at.
  if (!deferred.whole && deferred.kept <= kMaxLogContent) return std::nullopt;
  return deferred;
}

// "id" and base + k, appended.
void appendId(std::string& out, std::int64_t number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append("id").append(digits, static_cast<std::size_t>(end - digits));
}

// `text` with the real id for each of its whole placeholders, appended.
void appendReplaced(std::string& out, std::string_view text, const util::PlaceholderIds& ids,
                    std::int64_t base) {
  std::size_t copied = 0;
  for (std::size_t at = text.find('\0'); at != std::string_view::npos; at = text.find('\0', copied)) {
    out.append(text.substr(copied, at - copied));
    appendId(out, base + placeholderAt(text, at, ids));
    copied = at + ids.width + 1;
  }
  out.append(text.substr(copied));
}

// Writes each real id over its placeholder when every real id is as long
// as its placeholder and no log content waits for its cut; false (nothing
// changed) otherwise.
bool replaceInPlace(std::string& text, std::size_t first, const util::PlaceholderIds& ids, std::int64_t base) {
  const std::size_t digits = ids.width - 1;
  if (util::DigitsOf(base + 1) != digits || util::DigitsOf(base + std::max<std::int64_t>(ids.drawn, 1)) != digits) {
    return false;
  }
  for (std::size_t at = first; at != std::string::npos; at = text.find('\0', at + 1)) {
    if (isDeferredStart(text, at)) return false;
  }
  for (std::size_t at = first; at != std::string::npos; at = text.find('\0', at + ids.width + 1)) {
    char* place = text.data() + at;
    const std::int64_t number = base + placeholderAt(text, at, ids);
    place[0] = 'i';
    place[1] = 'd';
    std::to_chars(place + 2, place + 2 + digits, number);
  }
  return true;
}

}  // namespace

void deferLogContent(std::string& out, bool whole) {
  out.insert(0, 1, whole ? kDeferredWhole : kDeferredCut);
  out.insert(0, 1, '\0');
  out.append(kDeferredEnd);
}

bool checkPlaceholders(std::string_view text, util::PlaceholderIds& ids) {
  for (std::size_t at = text.find('\0'); at != std::string_view::npos; at = text.find('\0', at + 1)) {
    if (!isDeferredStart(text, at)) {
      if (placeholderAt(text, at, ids) == 0) return false;
      at += ids.width;
      continue;
    }
    const std::optional<Deferred> deferred = deferredAt(text, at, ids);
    if (!deferred) return false;
    if (!deferred->whole && deferred->placeholders > 0) {
      // The real ids may shrink it by this much each and still leave more
      // than the cut looks at.
      ids.shrinkRoom = std::min(ids.shrinkRoom, (deferred->kept - kMaxLogContent - 1) / deferred->placeholders);
    }
    at = deferred->end - 1;
  }
  return true;
}

void replacePlaceholders(std::string& text, const util::PlaceholderIds& ids, std::int64_t base) {
  std::size_t at = text.find('\0');
  if (at == std::string::npos || replaceInPlace(text, at, ids, base)) return;
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::string content;
  std::size_t copied = 0;
  for (; at != std::string::npos; at = text.find('\0', copied)) {
    out.append(text, copied, at - copied);
    if (!isDeferredStart(text, at)) {
      appendId(out, base + placeholderAt(text, at, ids));
      copied = at + ids.width + 1;
      continue;
    }
    const Deferred deferred = *deferredAt(text, at, ids);
    content.clear();
    appendReplaced(content, deferred.inner.substr(0, deferred.kept), ids, base);
    finishLogContent(content);
    out.append(content);
    copied = deferred.end;
  }
  out.append(text, copied);
  text = std::move(out);
}

}  // namespace zarn::prepare

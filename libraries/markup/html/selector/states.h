// The states of elements that pseudo-classes ask about, as a browser has
// them on a page just loaded (no user input, no scripts, nothing focused):
// links, custom elements, form controls, language and direction. Each is
// computed from the tree and the attributes alone and allocates nothing.
// Not part of the unit's interface.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/markup/html/node/node.h"

namespace zarn::css {

bool isAnyLink(const html::HtmlNode& element);
bool isDefined(const html::HtmlNode& element);

bool isChecked(const html::HtmlNode& element);
bool isDefault(const html::HtmlNode& element);
bool isIndeterminate(const html::HtmlNode& element);
bool isDisabled(const html::HtmlNode& element);
bool isEnabled(const html::HtmlNode& element);
// Read-only and read-write are states of HTML elements only.
bool isReadOnly(const html::HtmlNode& element);
bool isReadWrite(const html::HtmlNode& element);
bool isRequired(const html::HtmlNode& element);
bool isOptional(const html::HtmlNode& element);
bool isPlaceholderShown(const html::HtmlNode& element);
bool isInRange(const html::HtmlNode& element);
bool isOutOfRange(const html::HtmlNode& element);
bool isValid(const html::HtmlNode& element);
bool isInvalid(const html::HtmlNode& element);

// :lang(): whether the element's language matches one of the ranges
// (extended filtering with implicit wildcards, "*" subtags matching any).
// `fallback` is the document's default language, for elements without
// a language attribute on them or above them.
bool matchesLanguage(const html::HtmlNode& element, const std::vector<std::string>& ranges,
                     std::optional<std::string_view> fallback);
// The default language a <meta http-equiv="content-language"> of the
// document gives (the last valid one), if any.
std::optional<std::string_view> defaultLanguage(const html::HtmlNode& document);
// The directions of the last few dir=auto elements a query worked out, so
// that the elements below one do not each work it out again. The tree must
// not change while it is in use.
struct DirectionCache {
  static constexpr std::size_t kSize = 16;
  const html::HtmlNode* elements[kSize] = {};
  bool rtl[kSize] = {};
  std::size_t next = 0;
};
// :dir(): whether the element's directionality is `direction`, "ltr" or
// "rtl".
bool matchesDirection(const html::HtmlNode& element, std::string_view direction, DirectionCache& cache);

}  // namespace zarn::css

// Keys for page content: reference attributes, text keys made from texts,
// and internal ids drawn from one process-wide counter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "libraries/markup/html/node/node.h"
#include "libraries/utilities/error/error.h"

namespace zarn::util {

// The attribute that ties an element to its entry in the page's data.
inline constexpr std::string_view kReferenceAttribute = "data-zarn-reference";

// Increases the process-wide internalIDCounter (which starts at 999 and only
// grows) and returns "id" followed by its new value: id1000 first.
std::string NewInternalId();

// The counter that the calling thread draws internal ids from: `counter`
// from now on, or internalIDCounter again with nullptr. Pages prepared side
// by side each draw from a counter of their own that starts where the
// pages before them in the walk leave it.
void DrawIdsFrom(std::int64_t* counter);

// internalIDCounter's value, and setting it (after pages that drew from
// counters of their own).
std::int64_t InternalIdCounter();
void SetInternalIdCounter(std::int64_t value);

// Test seam: sets internalIDCounter, so that the next id is value + 1.
void ResetInternalIdCounterForTesting(std::int64_t value = 999);

// The value of the element's first data-zarn-reference attribute when it
// is not empty (the element is then unchanged). Otherwise a key is made
// from `text` (an internal id if that fails) and appended as a new
// data-zarn-reference attribute, also when the key is empty or an empty
// attribute is already there; the key, possibly empty, is returned.
std::string GetOrCreateReference(html::HtmlNode& element, std::string_view text);

// A stable key made from a text: trimmed, camel case split by hyphens,
// lower-cased, every run of characters other than a-z, 0-9 and "_" turned
// into one hyphen, hyphens at both ends removed. A result longer than 20
// characters is cut to 20 and gets "-" and hashString of the uncut result.
// Keys shorter than 2 characters come back empty. Never fails; callers
// treat an error like an empty key.
Result<std::string> BuildTextKey(std::string_view text);

// The 32-bit FNV-1a hash of the bytes of `text`, in decimal.
std::string hashString(std::string_view text);

}  // namespace zarn::util

// Keys for page content: reference attributes, text keys made from texts,
// and internal ids drawn from one process-wide counter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The ids a page draws while its first id is not known yet (the pages
// before it are still being prepared): each is a placeholder, a NUL and
// `width` digits giving k for the page's k-th id, to become "id" and the
// number base + k once the base is known. No page content can hold a NUL
// (the HTML parser never puts one into a tree, page paths cannot hold one),
// so every NUL in a page's outputs comes from here. The steps note here
// what would make the outcome depend on the real ids beyond their
// replacement.
struct PlaceholderIds {
  // Digits after the NUL: a placeholder is as long as a real id with
  // width - 1 digits.
  std::size_t width = 5;
  // How many ids the page drew.
  std::int64_t drawn = 0;
  // The numbers of the keys in id form ("id" and a number without leading
  // zero) that the page's record indexes met without drawing them: a drawn
  // id equal to one of them would have been found taken.
  std::vector<std::int64_t> keyNumbers;
  // A key was built from a text that held a placeholder (its digits make
  // the key), or more ids were drawn than the width holds.
  bool dependsOnDigits = false;
  // How many bytes each real id may be shorter than its placeholder, so
  // that every log content cut after placeholders still has the bytes to be
  // cut again after the real ids (prepare's placeholders.cpp).
  std::size_t shrinkRoom = static_cast<std::size_t>(-1);
};

// The placeholders that the calling thread draws its ids as, from now on;
// nullptr to draw real ids again.
void DrawPlaceholdersInto(PlaceholderIds* ids);
bool DrawingPlaceholders();

// A key that a record index meets, noted when the thread draws
// placeholders. (BuildTextKey notes its texts itself.)
void NoteIndexedKey(std::string_view key);

// Whether the page's outputs with every placeholder replaced by its real id
// from `base` (the first being base + 1) are those the page gives when it
// draws real ids from `base`. `wellFormed`: every NUL found in the outputs
// belonged to a whole placeholder or a cut log content.
bool RenumbersExactly(const PlaceholderIds& ids, bool wellFormed, std::int64_t base);

// The digits of a non-negative number.
std::size_t DigitsOf(std::int64_t value);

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

// The id GetOrCreateReference returns, without the attribute: for a caller
// that sets the element's reference itself.
std::string ReferenceOrTextKey(const html::HtmlNode& element, std::string_view text);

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

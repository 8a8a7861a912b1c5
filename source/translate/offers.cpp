/*
 * Decides which values are offered and builds the strings, hashes and stable contexts that
 * identify them. Messages are known by context and source text, while Reference names a place by
 * page and record id.
 */
#include "source/translate/offers.h"

#include "libraries/utilities/text/text.h"

namespace zarn::translate {

bool IsOffered(std::string_view value) {
  for (std::size_t position = 0; position < value.size();) {
    const unsigned char byte = static_cast<unsigned char>(value[position]);
    if (byte < 0x80) {
      // Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 0x61. '@' becomes
      // 0x60 and '[' becomes 0x7B, both just outside the range.
      if ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') return true;
      ++position;
      continue;
    }
    if (text::IsLetter(text::DecodeUtf8(value, position))) return true;
  }
  return false;
}

std::string MessageKey(std::string_view context, std::string_view id) {
  if (context.empty()) return std::string(id);
  std::string key;
  key.reserve(context.size() + 1 + id.size());
  key += context;
  key += '\x04';
  key += id;
  return key;
}

std::size_t HashOf(std::string_view context, std::string_view id) {
  const std::size_t hash = text::SeededHashOf(context, id);
  // MessageRef uses 0 for "not computed", so a real hash of 0 is moved to 1.
  return hash != 0 ? hash : 1;
}

std::string_view ContextPool::Intern(std::string_view context) {
  // Searching by view first avoids making a string for a known context. Set elements stay in place
  // when the table grows, so earlier views remain valid.
  auto found = contexts_.find(context);
  if (found == contexts_.end()) found = contexts_.emplace(context).first;
  return *found;
}

std::string Reference(std::string_view page, const Offer& offer) {
  std::string reference(page);
  if (!offer.Id.empty()) {
    reference += ':';
    reference += offer.Id;
  }
  return reference;
}

}  // namespace zarn::translate

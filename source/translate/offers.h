// The values of a data file that a translator translates ("offers"): each
// page's title and meta values, image alt and title, anchor title, every
// text (table heads included) and every text inside translation blocks.
// Values without a letter (numbers, punctuation, symbols) and empty values
// are not offered.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "libraries/utilities/text/hash.h"
#include "source/types/page-data.h"

namespace zarn::translate {

// One offered value of a page.
struct Offer {
  // msgctxt: tells kinds apart ("title", "meta description", "image alt",
  // "image title", "anchor title", "translation <key path>"); empty for
  // body texts, which have none.
  std::string_view Context;
  // The record's id within the page (text, image, anchor or block id);
  // empty for the title and meta values.
  std::string_view Id;
};

// Whether `value` is offered: it holds at least one letter.
bool IsOffered(std::string_view value);

// Calls visit(const Offer&, std::string& value) for every offered value of
// `page`, in the order of the data file (title, meta in key order, images,
// anchors, texts, translation blocks with their keys in key order). `Page`
// is PageData or const PageData; the value is a reference into it.
template <class Page, class Visit>
void ForEachOffer(Page& page, Visit&& visit);

// The gettext look-up key of a message: the context and the id joined by
// "\x04", or the id alone when there is no context.
std::string MessageKey(std::string_view context, std::string_view id);

// A message's identity as views: the context ("" for none) and the source
// text. Look-ups by it copy nothing; one made by Hashed carries its hash,
// so that looking it up in several tables hashes the text once.
struct MessageRef {
  std::string_view Context;
  std::string_view Id;
  std::size_t Hash = 0;  // 0: not computed
  friend bool operator==(const MessageRef& a, const MessageRef& b) {
    return a.Id == b.Id && a.Context == b.Context;
  }
};

// The message's seeded hash (text::SeededHashOf of the pair), never 0.
std::size_t HashOf(std::string_view context, std::string_view id);
inline MessageRef Hashed(std::string_view context, std::string_view id) {
  return MessageRef{context, id, HashOf(context, id)};
}

struct MessageRefHash {
  std::size_t operator()(const MessageRef& ref) const noexcept {
    return ref.Hash != 0 ? ref.Hash : HashOf(ref.Context, ref.Id);
  }
};

// Stable copies of the contexts that ForEachOffer builds on the fly, so that
// a MessageRef can outlive the visit.
class ContextPool {
 public:
  std::string_view Intern(std::string_view context);

 private:
  std::unordered_set<std::string, text::SeededHash, std::equal_to<>> contexts_;
};

// The "#:" reference of an offer: the page key, and ":" and the id when
// there is one.
std::string Reference(std::string_view page, const Offer& offer);

}  // namespace zarn::translate

#include "source/translate/offers-inl.h"

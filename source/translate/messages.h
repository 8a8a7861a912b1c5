// The messages of a site (one per distinct context and source text, in
// order of first appearance) and the translations of one PO file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libraries/utilities/error/error.h"
#include "libraries/utilities/po/po.h"
#include "libraries/utilities/text/hash.h"
#include "source/translate/offers.h"
#include "source/types/page-data.h"

namespace zarn::translate {

struct SiteMessage {
  std::string Context;  // empty for body texts
  std::string_view Id;  // the source text (a view into the storage)
  std::vector<std::string> References;
  std::string Comment;  // the block around the first body text, if any
};

// The page keys of `storage` in the data file's order.
std::vector<const std::string*> PagesInOrder(const types::PageDataStorage& storage);

// Every offered value of `storage` as messages. With a template directory,
// body texts get the block around them as comment, read from the template
// of each page there (pages without a template get none).
std::vector<SiteMessage> CollectMessages(const types::PageDataStorage& storage,
                                         const std::optional<std::string>& templateDirectory);

// Translations by MessageKey.
using TranslationMap = std::unordered_map<std::string, std::string, text::SeededHash, std::equal_to<>>;

// A catalog of the messages (taken over) with empty translations, or the
// ones `translations` gives (none leaves it empty).
po::Catalog BuildCatalog(std::vector<SiteMessage>&& messages, std::string_view header,
                         const TranslationMap* translations = nullptr);

enum class State { Translated, Fuzzy, Untranslated };

// The translations of one PO file.
class Translations {
 public:
  static Result<Translations> Read(const std::string& path);

  // The state of a message and the text to use: the translation when it is
  // translated, else the source text (as gettext does).
  State Look(const MessageRef& message) const;
  std::string_view Translate(const MessageRef& message) const;

  // The Language header, empty when missing.
  const std::string& Language() const { return language_; }

 private:
  struct Entry {
    std::string_view text;
    State state = State::Untranslated;
  };
  explicit Translations(po::Catalog catalog) : catalog_(std::move(catalog)) {}
  po::Catalog catalog_;
  // Views into catalog_, whose messages stay where they are.
  std::unordered_map<MessageRef, Entry, MessageRefHash> entries_;
  std::string language_;
};

// Counts of one language over messages or over the values of a page.
struct Counts {
  std::size_t translated = 0;
  std::size_t fuzzy = 0;
  std::size_t untranslated = 0;
  std::size_t Total() const { return translated + fuzzy + untranslated; }
  // Whole percent translated, rounded down; 100 when there is nothing.
  std::size_t Percent() const { return Total() == 0 ? 100 : translated * 100 / Total(); }
  void Add(State state);
};

// Whether `tag` is a plain language tag: letters, then parts of letters
// and digits after "-" or "_", optionally "@" and a modifier ("de",
// "pt_BR", "zh-Hans", "sr@latin").
bool IsLanguageTag(std::string_view tag);

}  // namespace zarn::translate

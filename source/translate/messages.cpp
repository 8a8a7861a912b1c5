/*
 * Turns page storage into distinct messages, messages into a PO catalog, and a PO file back into
 * look-ups. CollectMessages walks the pages in order, merges equal context and text pairs and
 * gathers their references; BuildCatalog then takes that list over. In the other direction
 * Translations::Read indexes a catalog by MessageRef, and Look and Translate answer from that
 * index. Much of this works on string views, so the page storage must outlive the messages
 * collected from it.
 */
#include "source/translate/messages.h"

#include <algorithm>

#include "libraries/utilities/files/files.h"
#include "libraries/utilities/log/log.h"
#include "source/translate/block-context.h"
#include "source/translate/offers.h"
#include "source/util/html.h"

namespace zarn::translate {

// Returns pointers to the storage's own keys, valid only while those entries exist. NaturalLess
// orders numbers by value, so "item2" comes before "item10".
std::vector<const std::string*> PagesInOrder(const types::PageDataStorage& storage) {
  std::vector<const std::string*> pages;
  pages.reserve(storage.size());
  for (const auto& entry : storage) pages.push_back(&entry.first);
  std::sort(pages.begin(), pages.end(),
            [](const std::string* a, const std::string* b) { return types::NaturalLess(*a, *b); });
  return pages;
}

std::vector<SiteMessage> CollectMessages(const types::PageDataStorage& storage,
                                         const std::optional<std::string>& templateDirectory) {
  std::vector<SiteMessage> messages;
  // ForEachOffer rebuilds its context strings in one buffer, so a view of them is good only during
  // the visit. The pool keeps copies that the index can refer to across pages, and is declared
  // before the index so that it outlives it.
  ContextPool pool;
  // Maps to positions rather than pointers, because the vector may move its elements as it grows.
  std::unordered_map<MessageRef, std::size_t, MessageRefHash> index;
  for (const std::string* page : PagesInOrder(storage)) {
    // Declared before the contexts, whose keys view this document's attributes, and kept alive
    // until the page's offers are visited. A template that is absent or does not load leaves both
    // empty, and the page's messages simply get no comment from it.
    std::unique_ptr<html::Document> document;
    BlockContextMap contexts;
    if (templateDirectory) {
      const std::string path = files::JoinPath(*templateDirectory, *page);
      if (files::Exists(path)) {
        if (auto loaded = util::LoadHtml(path)) {
          document = std::move(*loaded);
          contexts = BlockContexts(*document->root());
        }
      }
    }
    ForEachOffer(storage.find(*page)->second, [&](const Offer& offer, const std::string& value) {
      const std::string_view context = pool.Intern(offer.Context);
      // messages.size() is the position a new message is about to get. For a pair already seen,
      // try_emplace keeps the old position and only a reference is added.
      auto [at, added] = index.try_emplace(MessageRef{context, value}, messages.size());
      if (added) messages.push_back(SiteMessage{std::string(context), value, {}, {}});
      SiteMessage& message = messages[at->second];
      message.References.push_back(Reference(*page, offer));
      // The first place that has a block text supplies the comment; later places of the same
      // message do not replace it.
      if (message.Comment.empty() && offer.Context.empty()) {
        if (auto found = contexts.find(offer.Id); found != contexts.end())
          message.Comment = std::move(found->second);
      }
    });
  }
  return messages;
}

po::Catalog BuildCatalog(std::vector<SiteMessage>&& messages, std::string_view header,
                         const TranslationMap* translations) {
  po::Catalog catalog = po::Catalog::Create(header);
  catalog.Reserve(messages.size());
  for (SiteMessage& message : messages) {
    po::Message entry;
    // Left unset for body texts rather than set to an empty string, since Translations::Read skips
    // entries whose msgctxt is present but empty.
    if (!message.Context.empty()) entry.Context = message.Context;
    entry.Id = message.Id;
    if (translations != nullptr) {
      if (auto found = translations->find(MessageKey(message.Context, message.Id));
          found != translations->end())
        entry.Translation = found->second;
    }
    entry.References = std::move(message.References);
    if (!message.Comment.empty()) entry.ExtractedComments.push_back(std::move(message.Comment));
    catalog.Add(std::move(entry));
  }
  return catalog;
}

Result<Translations> Translations::Read(const std::string& path) {
  auto catalog = po::Catalog::Read(path, po::Keep::Translations);
  if (!catalog) return std::unexpected(std::move(catalog.error()));
  // The catalog moves into its final owner before any entry is made, so that the views below point
  // into catalog_ and not into the local result.
  Translations translations(std::move(*catalog));
  translations.language_ = po::HeaderField(translations.catalog_.Header(), "Language").value_or("");
  translations.entries_.reserve(translations.catalog_.Messages().size());
  for (const po::Message& message : translations.catalog_.Messages()) {
    // An empty msgctxt is no context of ours.
    if (message.Obsolete || message.IdPlural || (message.Context && message.Context->empty())) continue;
    Entry entry;
    entry.text = message.Translation;
    // As msgfmt counts them: a fuzzy entry without a translation is
    // untranslated.
    if (!message.Translated()) {
      entry.state = State::Untranslated;
    } else {
      entry.state = message.Fuzzy ? State::Fuzzy : State::Translated;
    }
    const MessageRef ref{message.Context ? std::string_view(*message.Context) : std::string_view(),
                         message.Id};
    // The second read, without Keep::Translations, is there for its more exact error. If it
    // accepts the file, the plain message below is returned instead.
    if (!translations.entries_.try_emplace(ref, entry).second) {
      // gettext's words, with the line.
      if (auto checked = po::Catalog::Read(path); !checked)
        return std::unexpected(std::move(checked.error()));
      return Fail(path + ": duplicate message definition");
    }
  }
  return translations;
}

// A message the PO file does not have counts as untranslated, the same as one with an empty
// translation.
State Translations::Look(const MessageRef& message) const {
  auto found = entries_.find(message);
  return found == entries_.end() ? State::Untranslated : found->second.state;
}

// The result views either the caller's message.Id or this object's catalog, so it lasts only as
// long as the one it came from. A fuzzy translation is not used; the source text is returned.
std::string_view Translations::Translate(const MessageRef& message) const {
  auto found = entries_.find(message);
  if (found == entries_.end() || found->second.state != State::Translated) return message.Id;
  return found->second.text;
}

void Counts::Add(State state) {
  switch (state) {
    case State::Translated:
      ++translated;
      break;
    case State::Fuzzy:
      ++fuzzy;
      break;
    case State::Untranslated:
      ++untranslated;
      break;
  }
}

// Scans left to right with one position: 2 to 8 letters, then parts of 1 to 8 letters or digits,
// then at most one "@" modifier of 1 to 16. "zh-Hans-CN" stops at 2, 7 and 10, its full length,
// and passes.
bool IsLanguageTag(std::string_view tag) {
  const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto isAlnum = [&](char c) { return isAlpha(c) || (c >= '0' && c <= '9'); };
  std::size_t position = 0;
  while (position < tag.size() && isAlpha(tag[position])) ++position;
  if (position < 2 || position > 8) return false;
  while (position < tag.size() && (tag[position] == '-' || tag[position] == '_')) {
    const std::size_t start = ++position;
    while (position < tag.size() && isAlnum(tag[position])) ++position;
    // An empty part fails here, which rejects "de-" and "de--x".
    if (position == start || position - start > 8) return false;
  }
  if (position < tag.size() && tag[position] == '@') {
    const std::size_t start = ++position;
    while (position < tag.size() && isAlnum(tag[position])) ++position;
    if (position == start || position - start > 16) return false;
  }
  // Whatever the scan could not consume rejects the tag, so "de/" and "de.po" fail at position 2.
  return position == tag.size();
}

}  // namespace zarn::translate

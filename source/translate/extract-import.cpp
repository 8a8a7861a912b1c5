// `translate extract` and `translate import`.
#include <functional>
#include <unordered_map>

#include "libraries/utilities/files/files.h"
#include "libraries/utilities/log/log.h"
#include "libraries/utilities/text/hash.h"
#include "source/translate/inputs.h"
#include "source/translate/messages.h"
#include "source/translate/offers.h"
#include "source/translate/translate.h"

namespace zarn::translate {

namespace {

// Creates the output's parent directories first, so a path into a new directory works. The first
// failing step's error is returned as it is.
Status writeCatalog(const po::Catalog& catalog, const std::string& path, files::Durability durability) {
  if (auto made = files::MakeDirectories(files::DirOf(path), 0755); !made) return made;
  return files::WriteFileAtomic(path, catalog.Write(), 0644, durability);
}

// Slot of a value within its page: the context and the record's id.
std::string slot(const Offer& offer) {
  // The joining byte is written even for an empty context, unlike in MessageKey, and the second
  // half is the record's id, not the source text: "image alt\x04logo" for an image, "\x04welcome"
  // for a body text.
  std::string key(offer.Context);
  key += '\x04';
  key += offer.Id;
  return key;
}

}  // namespace

// Reads the data file, gathers its messages with block comments from the templates in the same
// directory, and writes them with empty translations.
Status Extract(const ExtractOptions& options) {
  if (options.Output.empty()) return Fail("missing output file (-o)");
  auto storage = ReadDataFile(options.DataFile);
  if (!storage) return std::unexpected(std::move(storage.error()));
  std::vector<SiteMessage> messages = CollectMessages(*storage, files::DirOf(options.DataFile));
  // Taken now for the log line, because BuildCatalog takes the messages over.
  const std::size_t count = messages.size();
  // The template can be made again from the data file at any time.
  if (auto written = writeCatalog(BuildCatalog(std::move(messages), po::kDefaultHeader), options.Output,
                                  files::Durability::NoFlush);
      !written) {
    return written;
  }
  log::Info({"Extracted ", std::to_string(count), " messages of ", std::to_string(storage->size()),
             " pages into ", options.Output});
  return Ok();
}

// Pairs the two data files by page key, then by slot within the page, and so learns which
// translation belongs to which source value. The pairs go into the catalog under context and
// source text. Pages or slots found in only one of the files add no translation.
Status Import(const ImportOptions& options) {
  if (options.Output.empty()) return Fail("missing output file (-o)");
  auto source = ReadDataFile(options.DataFile);
  if (!source) return std::unexpected(std::move(source.error()));
  auto translated = ReadDataFile(options.Translated);
  if (!translated) return std::unexpected(std::move(translated.error()));
  std::string language = options.Language;
  if (language.empty()) language = SourceLanguage(*translated);
  if (!IsLanguageTag(language)) return Fail("language " + language + " is not a plain language tag");

  TranslationMap translations;
  // The mapped views point into the translated storage, which therefore has to stay unchanged
  // while they are used. The table is refilled for each page, since slots are unique at most
  // within a page.
  std::unordered_map<std::string, std::string_view, text::SeededHash, std::equal_to<>> values;
  std::size_t conflicts = 0;
  for (const std::string* page : PagesInOrder(*source)) {
    auto other = translated->find(*page);
    if (other == translated->end()) continue;
    values.clear();
    // std::as_const picks the read-only walk, which uses AsMap and AsList instead of their Mutable
    // counterparts. If a slot occurs twice, the first value stays.
    ForEachOffer(std::as_const(other->second), [&](const Offer& offer, const std::string& value) {
      values.try_emplace(slot(offer), value);
    });
    ForEachOffer(source->find(*page)->second, [&](const Offer& offer, const std::string& value) {
      auto found = values.find(slot(offer));
      // A value equal to the source counts as not translated, so its message stays empty unless
      // another place supplies a translation.
      if (found == values.end() || found->second == value) return;
      // A catalog has one entry per context and source text, so the first translation in page
      // order wins. With the title "Home" translated as "Start" on one page and "Startseite" on a
      // later one, "Start" stays, and the other is logged and counted.
      auto [at, added] = translations.try_emplace(MessageKey(offer.Context, value), found->second);
      if (!added && at->second != found->second) {
        ++conflicts;
        log::Warn({"Another translation of '", value, "' in ", Reference(*page, offer), " is left out: '",
                   found->second, "'"});
      }
    });
  }

  std::vector<SiteMessage> messages = CollectMessages(*source, files::DirOf(options.DataFile));
  const std::size_t count = messages.size();
  po::Catalog catalog = BuildCatalog(std::move(messages), po::kDefaultHeader, &translations);
  catalog.SetHeaderField("Language", language);
  if (auto written = writeCatalog(catalog, options.Output, files::Durability::Flush); !written)
    return written;
  log::Info({"Imported ", std::to_string(translations.size()), " translations of ", std::to_string(count),
             " messages for ", language, " into ", options.Output,
             conflicts > 0 ? " (" + std::to_string(conflicts) + " other translations left out)" : ""});
  return Ok();
}

}  // namespace zarn::translate

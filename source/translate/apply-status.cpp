// `translate apply` and `translate status`.
#include <charconv>
#include <cstdio>
#include <unordered_set>

#include "libraries/utilities/files/files.h"
#include "libraries/utilities/log/log.h"
#include "source/translate/inputs.h"
#include "source/translate/messages.h"
#include "source/translate/offers.h"
#include "source/translate/translate.h"

namespace zarn::translate {

namespace {

// The export of a page moved to `language`: the page's own language
// prefix (or the site's) replaced, else the language put in front.
std::string moveExport(std::string_view path, std::string_view pageLanguage, std::string_view siteLanguage,
                       std::string_view language) {
  for (std::string_view prefix : {pageLanguage, siteLanguage}) {
    if (!prefix.empty() && path.size() > prefix.size() && path.starts_with(prefix) &&
        path[prefix.size()] == '/') {
      return std::string(language) + std::string(path.substr(prefix.size()));
    }
  }
  return std::string(language) + "/" + std::string(path);
}

// The distinct messages of a site; views into the storage and `pool`.
std::vector<MessageRef> distinctMessages(const types::PageDataStorage& storage, ContextPool& pool) {
  std::unordered_set<MessageRef, MessageRefHash> seen;
  std::vector<MessageRef> messages;
  for (const auto& [page, data] : storage) {
    ForEachOffer(data, [&](const Offer& offer, const std::string& value) {
      const MessageRef message = Hashed(pool.Intern(offer.Context), value);
      if (seen.insert(message).second) messages.push_back(message);
    });
  }
  return messages;
}

// The counts of a language over the distinct messages of the site, as
// msgfmt --statistics gives them for an up-to-date PO file.
Counts siteCounts(const std::vector<MessageRef>& messages, const Translations& translations) {
  Counts counts;
  for (const MessageRef& message : messages) counts.Add(translations.Look(message));
  return counts;
}

Counts pageCounts(const types::PageData& page, const Translations& translations) {
  Counts counts;
  ForEachOffer(page, [&](const Offer& offer, const std::string& value) {
    counts.Add(translations.Look({offer.Context, value}));
  });
  return counts;
}

std::string countsText(const Counts& counts) {
  return std::to_string(counts.translated) + " translated, " + std::to_string(counts.fuzzy) + " fuzzy, " +
         std::to_string(counts.untranslated) + " untranslated, " + std::to_string(counts.Total()) +
         " total, " + std::to_string(counts.Percent()) + "%";
}

Result<double> parseMinimum(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !(value >= 0 && value <= 100)) {
    return Fail("invalid minimum percent " + std::string(text));
  }
  return value;
}

}  // namespace

Status Apply(const ApplyOptions& options) {
  if (options.Output.empty()) return Fail("missing output directory (-o)");
  std::optional<double> minimum;
  if (!options.Minimum.empty()) {
    auto parsed = parseMinimum(options.Minimum);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    minimum = *parsed;
  }
  std::string sourceBytes;
  auto storage = ReadDataFile(options.DataFile, &sourceBytes);
  if (!storage) return std::unexpected(std::move(storage.error()));
  auto languages = ReadPoDirectory(options.PoDirectory);
  if (!languages) return std::unexpected(std::move(languages.error()));
  const std::string source = SourceLanguage(*storage);
  ContextPool pool;

  // The files are written all or nothing: staged one by one, renamed over
  // their targets only when every one is staged. The language data files
  // can be made again from the PO files at will: no flush.
  if (auto made = files::MakeDirectories(options.Output, 0755); !made) return made;
  files::WriteBatch batch;
  const auto stage = [&](const std::string& language, const types::PageDataStorage& data) -> Status {
    auto bytes = types::WritePageDataStorage(data);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return batch.Stage(files::JoinPath(options.Output, language + ".yaml"), *bytes, 0644,
                       files::Durability::NoFlush);
  };
  const bool sourceHasPo = std::any_of(languages->begin(), languages->end(),
                                       [&](const LanguageFile& file) { return file.Language == source; });
  if (!sourceHasPo) {
    // The source language's file is the data file unchanged, as it was read.
    const std::string path = files::JoinPath(options.Output, source + ".yaml");
    if (auto staged = batch.Stage(path, sourceBytes, 0644, files::Durability::NoFlush); !staged)
      return staged;
    sourceBytes = std::string();
  }

  // Each language is written from the one storage, its values swapped in
  // place (no copy of the site per language): every offered value is
  // listed once with its source text kept aside.
  struct Value {
    std::string* text;
    std::string_view context;
    std::size_t source;  // index into sources
    MessageRef message;  // views into sources, once they are all there
  };
  struct Page {
    types::PageDataStorage::iterator entry;
    std::size_t first = 0, last = 0;  // its values
    std::string lang, exportPath;
  };
  std::vector<std::string> sources;
  std::vector<Value> values;
  std::vector<Page> pages;
  for (auto entry = storage->begin(); entry != storage->end(); ++entry) {
    Page page{entry, values.size(), 0, entry->second.Lang, entry->second.Export};
    ForEachOffer(entry->second, [&](const Offer& offer, std::string& value) {
      values.push_back(Value{&value, pool.Intern(offer.Context), sources.size(), {}});
      // Taken over: every language writes each value anew.
      sources.push_back(std::move(value));
    });
    page.last = values.size();
    pages.push_back(std::move(page));
  }
  // Each value's message, hashed once, as views of the source texts kept
  // aside; and the distinct ones.
  std::vector<MessageRef> messages;
  {
    std::unordered_set<MessageRef, MessageRefHash> seen;
    for (Value& value : values) {
      value.message = Hashed(value.context, sources[value.source]);
      if (seen.insert(value.message).second) messages.push_back(value.message);
    }
  }

  for (const LanguageFile& file : *languages) {
    // Pages below the minimum are taken out for this language's file only;
    // their records (and the pointers into them) stay as they are.
    std::vector<std::pair<Page*, types::PageDataStorage::node_type>> leftOut;
    for (Page& page : pages) {
      types::PageData& data = page.entry->second;
      Counts counts;
      for (std::size_t i = page.first; i < page.last; ++i) {
        const MessageRef& message = values[i].message;
        if (minimum) counts.Add(file.Messages.Look(message));
        values[i].text->assign(file.Messages.Translate(message));
      }
      data.Export = moveExport(page.exportPath, page.lang, source, file.Language);
      data.Lang = file.Language;
      if (minimum && counts.Total() > 0 &&
          static_cast<double>(counts.translated) * 100 < *minimum * static_cast<double>(counts.Total())) {
        log::Warn({"Page ", page.entry->first, " is left out of ", file.Language, ": ",
                   std::to_string(counts.Percent()), "% translated"});
        leftOut.emplace_back(&page, storage->extract(page.entry));
      }
    }
    const Status staged = stage(file.Language, *storage);
    for (auto& [page, node] : leftOut) page->entry = storage->insert(std::move(node)).position;
    if (!staged) return staged;
    log::Info({"Language ", file.Language, ": ", countsText(siteCounts(messages, file.Messages))});
  }

  if (auto committed = batch.Commit(); !committed) return committed;
  for (const LanguageFile& file : *languages) {
    log::Info({"Saved data file ", files::JoinPath(options.Output, file.Language + ".yaml")});
  }
  if (!sourceHasPo) log::Info({"Saved data file ", files::JoinPath(options.Output, source + ".yaml")});
  return Ok();
}

Result<std::string> StatusTable(const StatusOptions& options) {
  auto storage = ReadDataFile(options.DataFile);
  if (!storage) return std::unexpected(std::move(storage.error()));
  auto languages = ReadPoDirectory(options.PoDirectory);
  if (!languages) return std::unexpected(std::move(languages.error()));

  struct Row {
    std::string name;
    Counts counts;
  };
  ContextPool pool;
  const std::vector<MessageRef> messages = distinctMessages(*storage, pool);
  std::vector<Row> rows;
  for (const LanguageFile& file : *languages) {
    rows.push_back(Row{file.Language, siteCounts(messages, file.Messages)});
    if (options.Verbose) {
      for (const std::string* page : PagesInOrder(*storage)) {
        rows.push_back(Row{"  " + *page, pageCounts(storage->find(*page)->second, file.Messages)});
      }
    }
  }
  std::size_t width = 8;
  for (const Row& row : rows) width = std::max(width, row.name.size());
  std::string table;
  const auto cell = [&](std::string_view text, std::size_t size, bool right) {
    const std::string padding(size > text.size() ? size - text.size() : 0, ' ');
    if (right) table += padding;
    table += text;
    if (!right) table += padding;
  };
  cell("language", width, false);
  table += "  translated  fuzzy  untranslated  total  percent\n";
  for (const Row& row : rows) {
    cell(row.name, width, false);
    table += "  ";
    cell(std::to_string(row.counts.translated), 10, true);
    table += "  ";
    cell(std::to_string(row.counts.fuzzy), 5, true);
    table += "  ";
    cell(std::to_string(row.counts.untranslated), 12, true);
    table += "  ";
    cell(std::to_string(row.counts.Total()), 5, true);
    table += "  ";
    cell(std::to_string(row.counts.Percent()) + "%", 7, true);
    table += '\n';
  }
  return table;
}

}  // namespace zarn::translate

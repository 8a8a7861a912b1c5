// The direct reader: records built from the subset reader's events in one
// pass. Each reader below starts at the first event of its value (already
// read) and returns false to leave the whole file to the general reader.
#include "source/types/page-data-direct.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "libraries/utilities/pool/pool.h"
#include "libraries/utilities/yaml/block-reader.h"

namespace zarn::types {
namespace {

using yaml::EventKind;

template <class Record>
struct TextField {
  std::string_view key;
  std::string Record::*member;
};

constexpr TextField<Image> kImageFields[] = {
    {"id", &Image::Id}, {"source", &Image::Source}, {"alt", &Image::Alt}, {"title", &Image::Title}};
constexpr TextField<Anchor> kAnchorFields[] = {
    {"id", &Anchor::Id}, {"href", &Anchor::Href}, {"hreflang", &Anchor::HrefLang}, {"title", &Anchor::Title}};
constexpr TextField<TextRecord> kTextFields[] = {{"text", &TextRecord::Text}, {"id", &TextRecord::Id}};
constexpr TextField<AddModification> kAddFields[] = {{"selector", &AddModification::Selector},
                                                     {"html", &AddModification::Html}};
constexpr TextField<SetAttributeModification> kSetAttributeFields[] = {
    {"selector", &SetAttributeModification::Selector},
    {"name", &SetAttributeModification::Name},
    {"value", &SetAttributeModification::Value}};

// The keys of a page record, in the order of PageField.
constexpr std::string_view kPageKeys[] = {"export",  "lang", "title",        "meta",         "images",
                                          "anchors", "text", "translations", "modifications"};
enum PageField { kExport, kLang, kTitle, kMeta, kImages, kAnchors, kText, kTranslations, kModifications };

constexpr std::string_view kTranslationsKeys[] = {"id", "type", "translations"};
constexpr std::string_view kModificationsKeys[] = {"remove", "add", "attributes"};

class DirectReader {
 public:
  explicit DirectReader(std::string_view text) : reader_(text) {}

  std::optional<PageDataStorage> Read() {
    PageDataStorage storage;
    if (!next()) return std::nullopt;
    if (event_.kind == EventKind::StreamEnd) return storage;
    if (event_.kind != EventKind::MappingStart) return std::nullopt;
    while (true) {
      if (!next()) return std::nullopt;
      if (event_.kind == EventKind::End) break;
      if (isMergeKey()) return std::nullopt;
      const auto [entry, inserted] = storage.try_emplace(std::string(event_.value));
      if (!inserted || !next() || !page(entry->second)) return std::nullopt;
    }
    if (!next() || event_.kind != EventKind::StreamEnd) return std::nullopt;
    return storage;
  }

 private:
  bool next() {
    event_ = reader_.Next();
    return event_.kind != EventKind::Declined;
  }

  bool isNull() const {
    return event_.kind == EventKind::Scalar && event_.style == yaml::ScalarStyle::Plain &&
           yaml::IsNullWord(event_.value);
  }

  // A key that merges another mapping into its own, which the general
  // reader expands.
  bool isMergeKey() const { return event_.style == yaml::ScalarStyle::Plain && event_.value == "<<"; }

  // A scalar's text; a null is the empty text.
  bool text(std::string& out) {
    if (event_.kind != EventKind::Scalar) return false;
    if (isNull()) {
      out.clear();
    } else {
      out.assign(event_.value);
    }
    return true;
  }

  // Calls entry(index) for every key of a mapping found in `keys`, after
  // reading the first event of its value; a null has no entries.
  template <class Entry>
  bool entries(std::span<const std::string_view> keys, Entry&& entry) {
    if (isNull()) return true;
    if (event_.kind != EventKind::MappingStart) return false;
    std::uint32_t seen = 0;
    while (true) {
      if (!next()) return false;
      if (event_.kind == EventKind::End) return true;
      std::size_t index = 0;
      while (index < keys.size() && keys[index] != event_.value) ++index;
      if (index == keys.size() || (seen & (1U << index)) != 0) return false;
      seen |= 1U << index;
      if (!next() || !entry(index)) return false;
    }
  }

  // Calls item(vector's new last item) for every item of a sequence; a
  // null has none.
  template <class Item, class ReadItem>
  bool items(std::vector<Item>& out, ReadItem&& item) {
    if (isNull()) return true;
    if (event_.kind != EventKind::SequenceStart) return false;
    while (true) {
      if (!next()) return false;
      if (event_.kind == EventKind::End) return true;
      out.emplace_back();
      if (!item(out.back())) return false;
    }
  }

  template <class Record>
  bool textRecord(std::span<const TextField<Record>> fields, Record& record) {
    std::string_view keys[4];
    for (std::size_t i = 0; i < fields.size(); ++i) keys[i] = fields[i].key;
    return entries(std::span<const std::string_view>(keys, fields.size()),
                   [&](std::size_t index) { return text(record.*(fields[index].member)); });
  }

  template <class Record, std::size_t N>
  bool textRecords(const TextField<Record> (&fields)[N], std::vector<Record>& out) {
    return items(out, [&](Record& record) { return textRecord<Record>(fields, record); });
  }

  bool textList(std::vector<std::string>& out) {
    return items(out, [&](std::string& item) { return text(item); });
  }

  bool meta(MetaMap& out) {
    if (isNull()) return true;
    if (event_.kind != EventKind::MappingStart) return false;
    while (true) {
      if (!next()) return false;
      if (event_.kind == EventKind::End) return true;
      if (isMergeKey()) return false;
      std::string name(event_.value);
      std::string content;
      if (!next() || !text(content)) return false;
      if (!out.emplace(std::move(name), std::move(content)).second) return false;
    }
  }

  // The mapping of a translation block as Parse's tree gives it: mappings
  // as TextMap, sequences as List, plain scalars resolved, others texts.
  bool keyValues(DataValue& out) {
    if (isNull()) {
      out = DataValue::Null();
      return true;
    }
    if (event_.kind != EventKind::MappingStart) return false;
    struct Frame {
      DataValue value;
      std::string key;  // this collection's key in its parent mapping
      // A mapping's entries in the file's order, sorted when it ends.
      std::vector<DataValue::Map::value_type> members;
    };
    std::vector<Frame> stack;
    stack.push_back({DataValue::TextMap({}), {}, {}});
    auto attach = [](Frame& parent, std::string key, DataValue value) {
      if (parent.value.kind() == DataValue::Kind::List) {
        parent.value.MutableList().push_back(std::move(value));
      } else {
        parent.members.emplace_back(std::move(key), std::move(value));
      }
    };
    while (true) {
      if (!next()) return false;
      if (event_.kind == EventKind::End) {
        Frame done = std::move(stack.back());
        stack.pop_back();
        if (done.value.kind() == DataValue::Kind::TextMap) {
          const std::size_t count = done.members.size();
          done.value = DataValue::TextMap(DataValue::Map::FromEntries(
              std::move(done.members), DataValue::Map::Duplicates::KeepFirst));
          if (done.value.AsMap().size() != count) return false;  // a key met twice
        }
        if (stack.empty()) {
          out = std::move(done.value);
          return true;
        }
        attach(stack.back(), std::move(done.key), std::move(done.value));
        continue;
      }
      std::string key;
      if (stack.back().value.kind() == DataValue::Kind::TextMap) {
        // A nested mapping with a key that is not a text is an AnyMap in
        // the general reader's records: left to it, like merge keys.
        if (isMergeKey() || (stack.size() > 1 && event_.style == yaml::ScalarStyle::Plain &&
                             !yaml::ResolvePlain(event_.value).IsText())) {
          return false;
        }
        key.assign(event_.value);
        if (!next()) return false;
      }
      switch (event_.kind) {
        case EventKind::Scalar: {
          DataValue value = event_.style == yaml::ScalarStyle::Plain
                                ? yaml::ResolvePlain(event_.value)
                                : DataValue::Text(std::string(event_.value));
          attach(stack.back(), std::move(key), std::move(value));
          break;
        }
        case EventKind::MappingStart:
          stack.push_back({DataValue::TextMap({}), std::move(key), {}});
          break;
        case EventKind::SequenceStart:
          stack.push_back({DataValue::FromList({}), std::move(key), {}});
          break;
        default:
          return false;
      }
    }
  }

  bool translations(Translations& block) {
    return entries(kTranslationsKeys, [&](std::size_t index) {
      switch (index) {
        case 0:
          return text(block.Id);
        case 1:
          return text(block.Type);
        default:
          return keyValues(block.KeyValues);
      }
    });
  }

  bool modifications(Modifications& out) {
    return entries(kModificationsKeys, [&](std::size_t index) {
      switch (index) {
        case 0:
          return textList(out.Remove);
        case 1:
          return textRecords(kAddFields, out.Add);
        default:
          return textRecords(kSetAttributeFields, out.SetAttribute);
      }
    });
  }

  bool page(PageData& page) {
    return entries(kPageKeys, [&](std::size_t index) {
      switch (static_cast<PageField>(index)) {
        case kExport:
          return text(page.Export);
        case kLang:
          return text(page.Lang);
        case kTitle:
          return text(page.Title);
        case kMeta:
          return meta(page.Meta);
        case kImages:
          return textRecords(kImageFields, page.Images);
        case kAnchors:
          return textRecords(kAnchorFields, page.Anchors);
        case kText:
          return textRecords(kTextFields, page.Text);
        case kTranslations:
          return items(page.Translations, [&](Translations& block) { return translations(block); });
        case kModifications:
          return modifications(page.Modifications);
      }
      return false;
    });
  }

  yaml::BlockReader reader_;
  yaml::Event event_;
};

// Files below this size are read on one thread; larger ones in pieces of
// at least kMinPiece bytes, at most kPiecesPerJob per job, so that a piece
// much larger than the others still leaves the other workers busy.
constexpr std::size_t kSmallFile = std::size_t{1} << 20;
constexpr std::size_t kMinPiece = std::size_t{256} << 10;
constexpr std::size_t kPiecesPerJob = 4;

// Whether a line at column 0 that starts with `c` can only be a key of the
// root mapping for the direct reader, read at the start of a text as in the
// middle of one. Not an indicator (no "- " item, "{}" root, "#" comment,
// "%" directive, "&" anchor), not a document marker ("---", "..."), not a
// blank; quotes open a quoted key either way.
bool startsKeyLine(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '/' ||
         u == '"' || u == '\'' || u >= 0x80;
}

// The end of the line holding `at`: its line break, or the end of the text.
std::size_t lineEnd(std::string_view text, std::size_t at) {
  const void* found = std::memchr(text.data() + at, '\n', text.size() - at);
  return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
}

// The start of the first line at column 0 that starts with a key whose
// line break comes at or after `at`, or the end of the text.
std::size_t keyLineAfter(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    at = lineEnd(text, at);
    if (at + 1 < text.size() && startsKeyLine(text[at + 1])) return at + 1;
    ++at;
  }
  return text.size();
}

// The start of the first line that holds more than blanks or a comment.
std::size_t firstContentLine(std::string_view text) {
  std::size_t line = 0;
  while (line < text.size()) {
    std::size_t p = line;
    while (p < text.size() && text[p] == ' ') ++p;
    if (p < text.size() && text[p] != '\n' && text[p] != '#') return line;
    line = lineEnd(text, p) + 1;
  }
  return text.size();
}

}  // namespace

std::optional<PageDataStorage> ReadPageDataStorageDirect(std::string_view yaml) {
  return DirectReader(yaml).Read();
}

std::size_t PageDataPieces(std::size_t size) {
  if (size < kSmallFile || pool::Jobs() == 1) return 1;
  return std::clamp<std::size_t>(size / kMinPiece, 1, kPiecesPerJob * pool::Jobs());
}

std::vector<std::string_view> CutPageData(std::string_view yaml, std::size_t pieces) {
  std::vector<std::string_view> cut;
  const std::size_t size = yaml.size();
  const std::size_t first = firstContentLine(yaml);
  // The reader takes no text of 4 GiB and more, whatever its pieces; a
  // first line that is not a key at column 0 ("{}", a sequence, a
  // directive, an indented key) is not the block layout.
  if (pieces < 2 || size >= std::numeric_limits<std::uint32_t>::max() || first == size ||
      !startsKeyLine(yaml[first])) {
    cut.push_back(yaml);
    return cut;
  }
  // The first key line after each share's end, searched side by side: a
  // page's record can be long, and the search reads every line of it up to
  // the next key. Shares that end in one record find the same cut.
  const std::size_t from = lineEnd(yaml, first);  // cuts come after the first key's line
  std::vector<std::size_t> cuts(pieces - 1);
  pool::RunEach(cuts.size(), [&](std::size_t k) {
    cuts[k] = keyLineAfter(yaml, std::max(from, size * (k + 1) / pieces));
  });
  cut.reserve(pieces);
  std::size_t start = 0;  // of the piece being cut
  for (const std::size_t at : cuts) {
    if (at == size) break;
    if (at == start) continue;
    cut.push_back(yaml.substr(start, at - start));
    start = at;
  }
  cut.push_back(yaml.substr(start));
  return cut;
}

std::optional<PageDataStorage> ReadPageDataStorageDirectInPieces(std::string_view yaml, std::size_t pieces) {
  const std::vector<std::string_view> cut = CutPageData(yaml, pieces);
  if (cut.size() < 2) return std::nullopt;
  std::vector<std::optional<PageDataStorage>> read(cut.size());
  std::atomic<bool> declined = false;
  // A page's record is never cut: a piece that holds a large one takes
  // longest and goes first.
  std::vector<std::uint64_t> sizes;
  sizes.reserve(cut.size());
  for (const std::string_view piece : cut) sizes.push_back(piece.size());
  pool::RunOrdered(
      cut.size(),
      [&](std::size_t i) {
        if (declined.load(std::memory_order_relaxed)) return;
        read[i] = ReadPageDataStorageDirect(cut[i]);
        if (!read[i]) declined.store(true, std::memory_order_relaxed);
      },
      [](std::size_t) { return true; }, sizes);
  if (declined) return std::nullopt;
  PageDataStorage joined = std::move(*read[0]);
  for (std::size_t i = 1; i < read.size(); ++i) {
    joined.merge(*read[i]);
    // A key left behind is in the joined storage already: the whole text
    // repeats it.
    if (!read[i]->empty()) return std::nullopt;
  }
  return joined;
}

}  // namespace zarn::types

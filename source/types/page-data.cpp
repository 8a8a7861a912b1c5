// The data file: one field table per record gives its keys in file order
// and how each value is read and written. Reading goes first through the
// direct reader (page-data-direct), which builds the same records straight
// from the bytes for the layout written here, and through these tables
// only for files it leaves to them.
#include "source/types/page-data.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "libraries/utilities/pool/pool.h"
#include "libraries/utilities/yaml/yaml.h"
#include "source/types/natural-order.h"
#include "source/types/page-data-direct.h"
#include "source/types/yaml-records.h"

namespace zarn::types {
namespace {

// Levels of the data file above a translation block's values: the storage,
// the page, its list of blocks and the block.
constexpr std::size_t kLevelsAboveKeyValues = 4;

Status readMeta(const yaml::Document& document, yaml::NodeId node, std::string_view key, PageData& page) {
  return ForEachEntry(document, node, key, [&](std::string_view name, yaml::NodeId value) -> Status {
    std::string content;
    if (Status status = ReadText(document, value, name, content); !status) return status;
    page.Meta.emplace(std::string(name), std::move(content));
    return Ok();
  });
}

Status writeMeta(yaml::Emitter& emitter, const PageData& page) {
  std::vector<const MetaMap::value_type*> entries;
  entries.reserve(page.Meta.size());
  for (const auto& entry : page.Meta) entries.push_back(&entry);
  SortNatural(entries, [](const MetaMap::value_type* entry) { return std::string_view(entry->first); });
  emitter.BeginMapping();
  for (const auto* entry : entries) {
    emitter.Key(entry->first);
    emitter.Text(entry->second);
  }
  emitter.EndMapping();
  return Ok();
}

Status readKeyValues(const yaml::Document& document, yaml::NodeId node, std::string_view key,
                     Translations& block) {
  if (yaml::IsNull(document, node)) {
    block.KeyValues = DataValue::Null();
    return Ok();
  }
  if (document.Kind(node) != yaml::NodeKind::Mapping) {
    return std::unexpected(WrongShape(document, node, key, "a mapping"));
  }
  auto value = yaml::ToValue(document, node);
  if (!value) return std::unexpected(value.error());
  // The block's own keys are read as texts whatever they look like; nested
  // mappings keep the kind ToValue gives them.
  block.KeyValues = value->kind() == DataValue::Kind::TextMap
                        ? std::move(*value)
                        : DataValue::TextMap(std::move(value->MutableMap()));
  return Ok();
}

// Writes a value of any kind with an explicit stack; map keys in natural
// order. A null block is an empty mapping.
Status writeKeyValues(yaml::Emitter& emitter, const Translations& block) {
  // One entry of a map or list: a value, or a text of a text-only map or list.
  struct Entry {
    std::string_view key;  // empty for lists
    const DataValue* value = nullptr;
    const std::string* text = nullptr;
  };
  struct Frame {
    std::vector<Entry> entries;
    std::size_t next = 0;
    bool mapping = false;
  };
  std::vector<Frame> stack;
  auto open = [&](const DataValue& value) -> Status {
    if (stack.size() + kLevelsAboveKeyValues >= yaml::kMaxDepth) {
      return Fail("translations of " + block.Id + " nest deeper than " + std::to_string(yaml::kMaxDepth) +
                  " levels");
    }
    Frame frame;
    switch (value.kind()) {
      case DataValue::Kind::AnyMap:
      case DataValue::Kind::TextMap:
        frame.mapping = true;
        for (const auto& [k, v] : value.AsMap()) frame.entries.push_back({k, &v, nullptr});
        break;
      case DataValue::Kind::TextTextMap:
        frame.mapping = true;
        for (const auto& [k, v] : value.AsTextTextMap()) frame.entries.push_back({k, nullptr, &v});
        break;
      case DataValue::Kind::List:
        for (const DataValue& item : value.AsList()) frame.entries.push_back({{}, &item, nullptr});
        break;
      case DataValue::Kind::TextList:
        for (const std::string& item : value.AsTextList()) frame.entries.push_back({{}, nullptr, &item});
        break;
      default:
        return Fail("translations of " + block.Id + " hold a value of type " + std::string(value.TypeName()) +
                    " that cannot be written");
    }
    if (frame.mapping) {
      SortNatural(frame.entries, [](const Entry& entry) { return entry.key; });
      emitter.BeginMapping();
    } else {
      emitter.BeginSequence();
    }
    stack.push_back(std::move(frame));
    return Ok();
  };
  auto scalar = [&](const DataValue& value) -> bool {
    switch (value.kind()) {
      case DataValue::Kind::Null:
        emitter.Null();
        return true;
      case DataValue::Kind::Boolean:
        emitter.Boolean(value.AsBoolean());
        return true;
      case DataValue::Kind::Integer:
        emitter.Integer(value.AsInteger());
        return true;
      case DataValue::Kind::Float:
        emitter.Float(value.AsFloat());
        return true;
      case DataValue::Kind::Text:
        emitter.Text(value.AsText());
        return true;
      default:
        return false;
    }
  };

  // A block without a mapping stays without one ("null"), so that reading
  // the file again gives the same record and generation the same JSON.
  if (block.KeyValues.IsNull()) {
    emitter.Null();
    return Ok();
  }
  if (!block.KeyValues.IsMap() && block.KeyValues.kind() != DataValue::Kind::TextTextMap) {
    return Fail("translations of " + block.Id + " must be a map, not " +
                std::string(block.KeyValues.TypeName()));
  }
  if (Status status = open(block.KeyValues); !status) return status;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.entries.size()) {
      top.mapping ? emitter.EndMapping() : emitter.EndSequence();
      stack.pop_back();
      continue;
    }
    const Entry entry = top.entries[top.next++];
    if (top.mapping) emitter.Key(entry.key);
    if (entry.text != nullptr) {
      emitter.Text(*entry.text);
    } else if (!scalar(*entry.value)) {
      if (Status status = open(*entry.value); !status) return status;
    }
  }
  return Ok();
}

constexpr Field<Image> kImageFields[] = {
    {"id", ReadTextField<Image, &Image::Id>, WriteTextField<Image, &Image::Id>},
    {"source", ReadTextField<Image, &Image::Source>, WriteTextField<Image, &Image::Source>},
    {"alt", ReadTextField<Image, &Image::Alt>, WriteTextField<Image, &Image::Alt>},
    {"title", ReadTextField<Image, &Image::Title>, WriteTextField<Image, &Image::Title>},
};

constexpr Field<Anchor> kAnchorFields[] = {
    {"id", ReadTextField<Anchor, &Anchor::Id>, WriteTextField<Anchor, &Anchor::Id>},
    {"href", ReadTextField<Anchor, &Anchor::Href>, WriteTextField<Anchor, &Anchor::Href>},
    {"hreflang", ReadTextField<Anchor, &Anchor::HrefLang>, WriteTextField<Anchor, &Anchor::HrefLang>},
    {"title", ReadTextField<Anchor, &Anchor::Title>, WriteTextField<Anchor, &Anchor::Title>},
};

constexpr Field<TextRecord> kTextFields[] = {
    {"text", ReadTextField<TextRecord, &TextRecord::Text>, WriteTextField<TextRecord, &TextRecord::Text>},
    {"id", ReadTextField<TextRecord, &TextRecord::Id>, WriteTextField<TextRecord, &TextRecord::Id>},
};

constexpr Field<Translations> kTranslationsFields[] = {
    {"id", ReadTextField<Translations, &Translations::Id>, WriteTextField<Translations, &Translations::Id>},
    {"type", ReadTextField<Translations, &Translations::Type>,
     WriteTextField<Translations, &Translations::Type>},
    {"translations", readKeyValues, writeKeyValues},
};

constexpr Field<AddModification> kAddFields[] = {
    {"selector", ReadTextField<AddModification, &AddModification::Selector>,
     WriteTextField<AddModification, &AddModification::Selector>},
    {"html", ReadTextField<AddModification, &AddModification::Html>,
     WriteTextField<AddModification, &AddModification::Html>},
};

constexpr Field<SetAttributeModification> kSetAttributeFields[] = {
    {"selector", ReadTextField<SetAttributeModification, &SetAttributeModification::Selector>,
     WriteTextField<SetAttributeModification, &SetAttributeModification::Selector>},
    {"name", ReadTextField<SetAttributeModification, &SetAttributeModification::Name>,
     WriteTextField<SetAttributeModification, &SetAttributeModification::Name>},
    {"value", ReadTextField<SetAttributeModification, &SetAttributeModification::Value>,
     WriteTextField<SetAttributeModification, &SetAttributeModification::Value>},
};

constexpr Field<Modifications> kModificationsFields[] = {
    {"remove", ReadTextListField<Modifications, &Modifications::Remove>,
     WriteTextListField<Modifications, &Modifications::Remove>},
    {"add", ReadRecordListField<Modifications, AddModification, &Modifications::Add, kAddFields>,
     WriteRecordListField<Modifications, AddModification, &Modifications::Add, kAddFields>},
    {"attributes",
     ReadRecordListField<Modifications, SetAttributeModification, &Modifications::SetAttribute,
                         kSetAttributeFields>,
     WriteRecordListField<Modifications, SetAttributeModification, &Modifications::SetAttribute,
                          kSetAttributeFields>},
};

constexpr Field<PageData> kPageFields[] = {
    {"export", ReadTextField<PageData, &PageData::Export>, WriteTextField<PageData, &PageData::Export>},
    {"lang", ReadTextField<PageData, &PageData::Lang>, WriteTextField<PageData, &PageData::Lang>},
    {"title", ReadTextField<PageData, &PageData::Title>, WriteTextField<PageData, &PageData::Title>},
    {"meta", readMeta, writeMeta},
    {"images", ReadRecordListField<PageData, Image, &PageData::Images, kImageFields>,
     WriteRecordListField<PageData, Image, &PageData::Images, kImageFields>},
    {"anchors", ReadRecordListField<PageData, Anchor, &PageData::Anchors, kAnchorFields>,
     WriteRecordListField<PageData, Anchor, &PageData::Anchors, kAnchorFields>},
    {"text", ReadRecordListField<PageData, TextRecord, &PageData::Text, kTextFields>,
     WriteRecordListField<PageData, TextRecord, &PageData::Text, kTextFields>},
    {"translations",
     ReadRecordListField<PageData, Translations, &PageData::Translations, kTranslationsFields>,
     WriteRecordListField<PageData, Translations, &PageData::Translations, kTranslationsFields>},
    {"modifications",
     ReadRecordField<PageData, Modifications, &PageData::Modifications, kModificationsFields>,
     WriteRecordField<PageData, Modifications, &PageData::Modifications, kModificationsFields>},
};

// About the bytes a page's record takes in the file: its texts and, per
// field, its key and indentation. Reserving that spares the copies of a
// growing output.
std::size_t estimateSize(const PageData& page) {
  std::size_t size = 200 + page.Export.size() + page.Lang.size() + page.Title.size();
  for (const auto& [name, content] : page.Meta) size += 16 + name.size() + content.size();
  for (const Image& image : page.Images) {
    size += 64 + image.Id.size() + image.Source.size() + image.Alt.size() + image.Title.size();
  }
  for (const Anchor& anchor : page.Anchors) {
    size += 72 + anchor.Id.size() + anchor.Href.size() + anchor.HrefLang.size() + anchor.Title.size();
  }
  for (const TextRecord& text : page.Text) size += 40 + text.Text.size() + text.Id.size();
  for (const Translations& block : page.Translations) size += 80 + block.Id.size() + block.Type.size();
  for (const std::string& selector : page.Modifications.Remove) size += 24 + selector.size();
  for (const AddModification& add : page.Modifications.Add) {
    size += 64 + add.Selector.size() + add.Html.size();
  }
  for (const SetAttributeModification& set : page.Modifications.SetAttribute) {
    size += 80 + set.Selector.size() + set.Name.size() + set.Value.size();
  }
  return size;
}

}  // namespace

void ResetContent(PageData& page) {
  page.Title.clear();
  page.Meta = MetaMap();
  page.Images.clear();
  page.Anchors.clear();
  page.Text.clear();
  page.Translations.clear();
}

void ResetContent(PageDataStorage& storage) {
  for (auto& [key, page] : storage) ResetContent(page);
}

Result<PageDataStorage> ReadPageDataStorage(std::string_view yaml) {
  return ReadPageDataStorage(yaml, PageDataPieces(yaml.size()));
}

Result<PageDataStorage> ReadPageDataStorage(std::string_view yaml, std::size_t pieces) {
  if (pieces > 1) {
    if (std::optional<PageDataStorage> joined = ReadPageDataStorageDirectInPieces(yaml, pieces)) {
      return std::move(*joined);
    }
  }
  if (std::optional<PageDataStorage> direct = ReadPageDataStorageDirect(yaml)) return std::move(*direct);
  return ReadPageDataStorageGeneral(yaml);
}

Result<PageDataStorage> ReadPageDataStorageGeneral(std::string_view yaml) {
  auto document = yaml::Parse(yaml);
  if (!document) return std::unexpected(document.error());
  PageDataStorage storage;
  if (document->Empty()) return storage;
  Status status = ForEachEntry(*document, document->Root(), "the data file",
                               [&](std::string_view key, yaml::NodeId value) -> Status {
                                 PageData& page = storage.try_emplace(std::string(key)).first->second;
                                 return ReadRecord<PageData>(*document, value, key, kPageFields, page);
                               });
  if (!status) return std::unexpected(status.error());
  return storage;
}

namespace {

using StoredPage = PageDataStorage::value_type;

Status writeEntry(yaml::Emitter& emitter, std::string_view key, const PageData& page) {
  emitter.Key(key);
  return WriteRecord<PageData>(emitter, kPageFields, page);
}

// Entries as the data file holds them, one after the other: each entry's
// bytes depend on nothing but the entry, so entries written apart and
// joined in order are the file written at once.
Status writeEntries(std::span<const StoredPage* const> pages, std::string& out) {
  yaml::Emitter emitter(out);
  emitter.BeginMapping();
  for (const StoredPage* entry : pages) {
    if (Status status = writeEntry(emitter, entry->first, entry->second); !status) return status;
  }
  emitter.EndMapping();
  return Ok();
}

// Parts of about 256 KB each, a few per job: many small parts keep every
// job busy to the end where a few large ones leave some waiting.
constexpr std::size_t kPartBytes = 1 << 18;
constexpr std::size_t kPartsPerJob = 4;

// The data file's text as pieces that make it when joined in order: the
// entries that `written` gives as they are, and runs of the others, of about
// the same estimated size, encoded side by side into `parts` (which the
// pieces view). `wanted` parts, or with 0 as many as the text's size and
// the jobs call for.
Result<std::vector<std::string_view>> encodePieces(const PageDataStorage& storage, const WrittenEntries& written,
                                                   std::size_t wanted, std::vector<std::string>& parts) {
  std::vector<const StoredPage*> pages;
  pages.reserve(storage.size());
  for (const auto& entry : storage) pages.push_back(&entry);
  SortNatural(pages, [](const StoredPage* entry) { return std::string_view(entry->first); });
  std::vector<const std::string*> given(pages.size(), nullptr);
  std::vector<std::size_t> sizes(pages.size(), 0);
  std::size_t estimate = 8;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (written) given[i] = written(pages[i]->first);
    if (given[i] == nullptr) {
      sizes[i] = pages[i]->first.size() + estimateSize(pages[i]->second);
      estimate += sizes[i];
    }
  }
  if (wanted == 0) wanted = std::min(pool::Jobs() * kPartsPerJob, estimate / kPartBytes + 1);
  wanted = std::clamp<std::size_t>(wanted, 1, std::max<std::size_t>(pages.size(), 1));
  const std::size_t target = estimate / wanted + 1;
  // Runs of entries to encode, none across an entry given; an empty
  // storage is one run of no entries.
  struct Run {
    std::size_t begin, end, bytes;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (given[i] != nullptr) continue;
    if (runs.empty() || runs.back().end != i || runs.back().bytes >= target) runs.push_back({i, i, 0});
    runs.back().end = i + 1;
    runs.back().bytes += sizes[i];
  }
  if (pages.empty()) runs.push_back({0, 0, 0});
  parts.assign(runs.size(), std::string());
  std::vector<Status> statuses(runs.size(), Ok());
  pool::RunEach(runs.size(), [&](std::size_t k) {
    const Run& run = runs[k];
    parts[k].reserve(run.bytes + run.bytes / 16);
    statuses[k] = writeEntries(std::span(pages).subspan(run.begin, run.end - run.begin), parts[k]);
  });
  std::vector<std::string_view> pieces;
  pieces.reserve(runs.size() + pages.size());
  std::size_t i = 0;     // the next entry
  std::size_t next = 0;  // the next run, which starts there unless it is given
  while (i < pages.size() || next < runs.size()) {
    if (i < pages.size() && given[i] != nullptr) {
      pieces.push_back(*given[i++]);
      continue;
    }
    // The first failure in the file's order, as when written at once.
    if (!statuses[next]) return std::unexpected(statuses[next].error());
    pieces.push_back(parts[next]);
    i = runs[next++].end;
  }
  return pieces;
}

Result<std::vector<std::string>> encodeInParts(const PageDataStorage& storage, std::size_t wanted) {
  std::vector<std::string> parts;
  auto pieces = encodePieces(storage, {}, wanted, parts);
  if (!pieces) return std::unexpected(std::move(pieces.error()));
  return parts;
}

Result<std::string> joined(Result<std::vector<std::string>> parts) {
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (parts->size() == 1) return std::move(parts->front());
  std::size_t total = 0;
  for (const std::string& part : *parts) total += part.size();
  std::string out;
  out.reserve(total);
  for (std::string& part : *parts) {
    out.append(part);
    std::string().swap(part);
  }
  return out;
}

}  // namespace

Result<std::string> WritePageDataStorage(const PageDataStorage& storage) {
  return joined(encodeInParts(storage, 0));
}

Result<std::vector<std::string_view>> WritePageDataStorageParts(const PageDataStorage& storage,
                                                                const WrittenEntries& written,
                                                                std::vector<std::string>& parts) {
  return encodePieces(storage, written, 0, parts);
}

Result<std::string> WritePageDataEntry(std::string_view key, const PageData& page) {
  std::string out;
  out.reserve(key.size() + estimateSize(page) + 16);
  yaml::Emitter emitter(out);
  emitter.BeginMapping();
  if (Status status = writeEntry(emitter, key, page); !status) return std::unexpected(status.error());
  emitter.EndMapping();
  return out;
}

Result<std::string> WritePageDataStorageInParts(const PageDataStorage& storage, std::size_t parts) {
  return joined(encodeInParts(storage, parts));
}

}  // namespace zarn::types

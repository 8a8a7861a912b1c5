// The page data model and the YAML data file.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/utilities/error/error.h"
#include "libraries/utilities/value/data-value.h"

namespace zarn::types {

struct Image {
  std::string Id;      // id
  std::string Source;  // source
  std::string Alt;     // alt
  std::string Title;   // title
  friend bool operator==(const Image&, const Image&) = default;
};

struct Anchor {
  std::string Id;        // id
  std::string Href;      // href
  std::string HrefLang;  // hreflang
  std::string Title;     // title
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

// A `Text` record of the data file (its field Text comes first).
struct TextRecord {
  std::string Text;  // text
  std::string Id;    // id
  friend bool operator==(const TextRecord&, const TextRecord&) = default;
};

struct Translations {
  std::string Id;    // id
  std::string Type;  // type
  // translations: the decoded JSON object (a DataValue of kind TextMap with
  // values of any kind), or Null when the file has no mapping there.
  DataValue KeyValues;
  friend bool operator==(const Translations&, const Translations&) = default;
};

struct AddModification {
  std::string Selector;  // selector
  std::string Html;      // html
  friend bool operator==(const AddModification&, const AddModification&) = default;
};

struct SetAttributeModification {
  std::string Selector;  // selector
  std::string Name;      // name
  std::string Value;     // value
  friend bool operator==(const SetAttributeModification&, const SetAttributeModification&) = default;
};

struct Modifications {
  std::vector<std::string> Remove;                     // remove
  std::vector<AddModification> Add;                    // add
  std::vector<SetAttributeModification> SetAttribute;  // attributes
  friend bool operator==(const Modifications&, const Modifications&) = default;
};

using MetaMap = std::map<std::string, std::string, std::less<>>;

struct PageData {
  std::string Export;                             // export
  std::string Lang;                               // lang
  std::string Title;                              // title
  MetaMap Meta;                                   // meta
  std::vector<Image> Images;                      // images
  std::vector<Anchor> Anchors;                    // anchors
  std::vector<TextRecord> Text;                   // text
  std::vector<types::Translations> Translations;  // translations
  types::Modifications Modifications;             // modifications
  friend bool operator==(const PageData&, const PageData&) = default;
};

// Page key (file name of the page) to its record.
using PageDataStorage = std::map<std::string, PageData, std::less<>>;

// Title "", Meta empty, Images, Anchors, Text and Translations empty;
// Export, Lang and Modifications stay.
void ResetContent(PageData& page);
void ResetContent(PageDataStorage& storage);

// Decodes a data file. Unknown keys are ignored, missing keys leave fields
// empty; an empty file is an empty storage; a page key followed by nothing is
// an entry with no content. Duplicate keys, bad syntax and values of the
// wrong shape are errors whose message carries the line and column.
Result<PageDataStorage> ReadPageDataStorage(std::string_view yaml);

// Encodes the storage in the data file's layout (natural key order, 4-space
// indentation, every key written). Fails, writing nothing, for what could
// not be read back: translations nested past the reader's depth limit, or
// holding a dataset handle.
// The entries are encoded side by side on the work pool, in parts that are
// joined in order.
Result<std::string> WritePageDataStorage(const PageDataStorage& storage);
// One entry as the data file holds it: entries written apart and joined in
// the natural order of their keys are the data file's text. Fails as
// WritePageDataStorage does.
Result<std::string> WritePageDataEntry(std::string_view key, const PageData& page);
// The entry written by WritePageDataEntry for a key, or nullptr.
using WrittenEntries = std::function<const std::string*(std::string_view key)>;
// The same bytes as WritePageDataStorage in pieces that make them when
// written one after the other, for a caller that writes them without
// joining them first: the entries that `written` (when given) has as they
// are, the others encoded into `parts`. The pieces view both.
Result<std::vector<std::string_view>> WritePageDataStorageParts(const PageDataStorage& storage,
                                                                const WrittenEntries& written,
                                                                std::vector<std::string>& parts);
// The same bytes from `parts` parts (at most one per entry), for tests.
Result<std::string> WritePageDataStorageInParts(const PageDataStorage& storage, std::size_t parts);

// The natural order of map keys in the data file. At the first differing
// character: two letters by code point; a letter and a non-letter with the
// non-letter first, except directly after a digit; otherwise the whole
// digit runs there by value, then by length, then the characters by code
// point. A prefix sorts first. A strict order, so that any sort can use it.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace zarn::types

// The steps of the page pipeline, shared by the files of the preparation
// unit (and its tests). Each step works on one parsed page and its entry in
// the run's storage, changes both in place and never fails: a selector that
// does not compile or finds nothing leaves the page as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/markup/html/node/node.h"
#include "libraries/utilities/text/hash.h"
#include "libraries/utilities/text/position-index.h"
#include "source/types/page-data.h"
#include "source/util/id.h"

namespace zarn::prepare {

// Every step, in pipeline order: language, title, meta description,
// keywords and author, images, anchors, texts with table heads, translation
// blocks (prepare.cpp). The order fixes the order of internal ids.
void preparePage(html::HtmlNode& document, types::PageData& entry);

// Language, title and meta (meta-steps.cpp). The meta step works on the
// first element that "meta[name=<name>]" finds; markMeta is the step on
// that element (none when it is null).
void prepareLanguage(html::HtmlNode& document, types::PageData& entry);
void prepareTitle(html::HtmlNode& document, types::PageData& entry);
void prepareMeta(html::HtmlNode& document, types::PageData& entry, std::string_view name);
std::string metaSelector(std::string_view name);
void markMeta(html::HtmlNode* meta, types::PageData& entry, std::string_view name);

// Merges the entry `name expression` into the element's data-attributes
// directive: entries for other attributes stay in the order they first
// appear (the last expression of a repeated name wins), the new entry comes
// last, and the directive moves to the end of the attribute list.
void setDataAttributesAttribute(html::HtmlNode& element, std::string_view entryName,
                                std::string_view expression);

// Merges several entries at once, with the result of merging them one after
// the other in the order given.
struct DataAttributeEntry {
  std::string_view name;
  std::string_view expression;
};
void setDataAttributesEntries(html::HtmlNode& element, std::span<const DataAttributeEntry> entries);

// Images and anchors (images-anchors.cpp): every element that the selector
// finds, in document order. The mark functions are the steps on elements
// found already.
inline constexpr std::string_view kImageSelector = "img";
inline constexpr std::string_view kAnchorSelector = "a";
void prepareImages(html::HtmlNode& document, types::PageData& entry);
void prepareAnchors(html::HtmlNode& document, types::PageData& entry);
void markImages(const std::vector<html::HtmlNode*>& images, types::PageData& entry);
void markAnchors(const std::vector<html::HtmlNode*>& anchors, types::PageData& entry);

// Texts of the body, with the heads of every vorlin-datatable (text.cpp).
void prepareTextNodes(html::HtmlNode& document, types::PageData& entry);

// Translation blocks (translations-heads.cpp). A block whose JSON does not
// decode is stored with an empty map; the decoder's message goes to
// standard output.
inline constexpr std::string_view kTranslationBlockSelector = "script[data-vorlin-role=translations]";
void prepareTranslationJson(html::HtmlNode& document, types::PageData& entry);
void markTranslationBlocks(const std::vector<html::HtmlNode*>& blocks, types::PageData& entry);

// The most bytes of a log content before its cut mark.
inline constexpr std::size_t kMaxLogContent = 100;

// The short description of a node used in messages (log-content.cpp): the
// content itself, or the node's HTML after "Parent struct for (content): "
// when the content has at most 9 bytes, or after "Struct: " when it is empty;
// cut at the last character boundary within 100 bytes plus "..." and with
// white-space runs collapsed. The first form fills `out` (a buffer the
// caller reuses).
void buildLogContent(const html::HtmlNode& node, std::string_view content, std::string& out);
std::string buildLogContent(const html::HtmlNode& node, std::string_view content);

// The cut and the collapsing of white space that end buildLogContent.
void finishLogContent(std::string& out);

// Placeholder ids (util::PlaceholderIds) in a page's outputs
// (placeholders.cpp). A log content that shows placeholders within the
// bytes its cut looks at is kept uncut, rendered kPlaceholderMargin bytes
// further, between markers (deferLogContent; `whole` when the node was
// rendered whole), and cut once the real ids are in.
inline constexpr std::size_t kPlaceholderMargin = 256;
void deferLogContent(std::string& out, bool whole);
// Whether every NUL in `text` belongs to a whole placeholder of `ids` or to
// a deferred log content; lowers ids.shrinkRoom to what the deferred log
// contents allow.
bool checkPlaceholders(std::string_view text, util::PlaceholderIds& ids);
// Puts the real ids from `base` in (text checked by checkPlaceholders, the
// base one that util::RenumbersExactly accepts).
void replacePlaceholders(std::string& text, const util::PlaceholderIds& ids, std::int64_t base);

// The log content of one node at a time, built on first use: most of the
// lines that show it are dropped below the log level, and building it
// renders part of the page.
class LazyLogContent {
 public:
  explicit LazyLogContent(std::string& buffer) : buffer_(buffer) {}

  void Reset(const html::HtmlNode& node, std::string_view content) {
    node_ = &node;
    content_ = content;
    built_ = false;
  }
  // Builds it now when `needed`: before the node changes, for lines after
  // the change.
  void Freeze(bool needed) {
    if (needed) Get();
  }
  std::string_view Get() {
    if (!built_) {
      buildLogContent(*node_, content_, buffer_);
      built_ = true;
    }
    return buffer_;
  }

 private:
  std::string& buffer_;
  const html::HtmlNode* node_ = nullptr;
  std::string_view content_;
  bool built_ = false;
};

// At least the first `byteLimit` + 1 bytes of the node's HTML, the whole of
// it when it is shorter, without rendering more of a large subtree than
// needed; the first form appends them to `out`.
void appendRenderedNode(const html::HtmlNode& node, std::size_t byteLimit, std::string& out);
std::string renderNode(const html::HtmlNode& node, std::size_t byteLimit);

// Every run of space, tab, line feed, form feed and carriage return as one
// space; the first form in place.
void collapseWhiteSpaces(std::string& text);
std::string removeDuplicateWhitespaces(std::string_view text);

// The messages for content whose id is taken by a record (log-content.cpp):
// "The ID <id> for the <noun> '<log content>' is already in use and the
// content is the same! ..." at info level when the record holds the same
// content, and the warning "We want to use the ID <id> for the <noun> ...",
// with advice and the id used instead, when it holds other content.
enum class Advice {
  AddReference,  // "Please change the <noun> or add the attribute 'data-zarn-reference' to the tag. "
  ChangeText,    // "Please change the text or the ID in the HTML file. "
};
void logStored(std::string_view noun, std::string_view id, std::string_view logContent);
void logConflict(std::string_view noun, std::string_view id, std::string_view logContent,
                 std::string_view newId, Advice advice);

// Where a record with a given id sits in one of the entry's lists. Only the
// first record with an id decides whether new content is already stored or
// conflicts with it, so that is the one the index keeps. Every key it meets
// is noted for a page that draws placeholder ids (util::NoteIndexedKey):
// this is the one place where a drawn id meets other keys.
// The index holds positions into the list, not copies of the ids; the hash
// of the id looked up last is kept for the record added right after under
// that id.
template <class Record>
class RecordIndex {
 public:
  explicit RecordIndex(const std::vector<Record>& records) : records_(records), positions_(records.size()) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      util::NoteIndexedKey(records[i].Id);
      positions_.Insert(records[i].Id, text::SeededHashOf(records[i].Id), i, false, idAt());
    }
  }

  // The first record with this id, or nullptr.
  const Record* First(const std::string& id) {
    util::NoteIndexedKey(id);
    lastHash_ = text::SeededHashOf(id);
    lastId_ = id;
    const std::size_t found = positions_.Find(id, lastHash_, idAt());
    return found == text::PositionIndex::kNone ? nullptr : &records_[found];
  }

  // To be called right after a record was appended to the list.
  void Added() {
    const std::string& id = records_.back().Id;
    util::NoteIndexedKey(id);
    const std::size_t hash = id == lastId_ ? lastHash_ : text::SeededHashOf(id);
    positions_.Insert(id, hash, records_.size() - 1, false, idAt());
  }

 private:
  auto idAt() const {
    return [this](std::size_t position) -> std::string_view { return records_[position].Id; };
  }

  const std::vector<Record>& records_;
  text::PositionIndex positions_;
  std::size_t lastHash_ = 0;
  std::string lastId_;
};

// What the first record with an id says about new content under that id.
enum class Lookup { New, Stored, Conflict };

template <class Record, class SameContent>
Lookup lookUp(RecordIndex<Record>& index, const std::string& id, SameContent sameContent) {
  const Record* first = index.First(id);
  if (first == nullptr) return Lookup::New;
  return sameContent(*first) ? Lookup::Stored : Lookup::Conflict;
}

// The texts and table heads of one page share the entry's Text list and
// with it one index.
struct TextStep {
  types::PageData& entry;
  RecordIndex<types::TextRecord> index;
  // Buffers reused from text to text.
  std::string logContent;
  std::string expression;
};

// The table-head step for one vorlin-datatable element.
void checkVorlinDatatableHead(html::HtmlNode& table, TextStep& step);

}  // namespace zarn::prepare

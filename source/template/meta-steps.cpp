// The language, title and meta steps, and the merge of one entry into a
// data-attributes directive that several steps share.
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "libraries/markup/html/selector/selector.h"
#include "libraries/utilities/text/hash.h"
#include "libraries/utilities/text/text.h"
#include "source/template/steps.h"

namespace zarn::prepare {
namespace {

constexpr std::string_view kDataAttributes = "data-attributes";
constexpr std::string_view kDefaultLanguage = "en";

// Past this many kept entries their names are looked up through a map.
constexpr std::size_t kLinearSearchLimit = 16;

// Whether the entry, once written, reads back as itself when the next merge
// splits the value (no comma, a name without spaces, nothing trimmed away).
// Only then does one merge of several entries give what merging them one
// after the other does.
bool readsBackAsItself(const DataAttributeEntry& entry) {
  const std::string_view name = entry.name;
  const std::string_view expression = entry.expression;
  const std::string_view trimmed = text::TrimWhiteSpace(expression);
  return !name.empty() && name.find_first_of(", ") == std::string_view::npos &&
         text::TrimWhiteSpace(name).data() == name.data() && expression.find(',') == std::string_view::npos &&
         !trimmed.empty() && trimmed.data() + trimmed.size() == expression.data() + expression.size();
}

bool isNewName(std::span<const DataAttributeEntry> entries, std::string_view name) {
  for (const DataAttributeEntry& entry : entries) {
    if (entry.name == name) return true;
  }
  return false;
}

// The entries of `current` that stay: well-formed, not named by `entries`,
// each name once with its last expression, in order of first appearance.
void keptEntries(std::string_view current, std::span<const DataAttributeEntry> entries,
                 std::vector<DataAttributeEntry>& kept) {
  kept.clear();
  std::unordered_map<std::string_view, std::size_t, text::SeededHash> positions;  // once kept is long
  std::size_t start = 0;
  while (!current.empty() && start <= current.size()) {
    std::size_t comma = current.find(',', start);
    if (comma == std::string_view::npos) comma = current.size();
    const std::string_view part = text::TrimWhiteSpace(current.substr(start, comma - start));
    start = comma + 1;
    const std::size_t space = part.find(' ');
    if (space == std::string_view::npos || space == 0) continue;
    const DataAttributeEntry entry{part.substr(0, space), part.substr(space + 1)};
    if (isNewName(entries, entry.name)) continue;
    DataAttributeEntry* same = nullptr;
    if (kept.size() < kLinearSearchLimit) {
      for (DataAttributeEntry& candidate : kept) {
        if (candidate.name == entry.name) {
          same = &candidate;
          break;
        }
      }
    } else {
      if (positions.empty()) {
        for (std::size_t i = 0; i < kept.size(); ++i) positions.emplace(kept[i].name, i);
      }
      const auto [position, added] = positions.try_emplace(entry.name, kept.size());
      if (!added) same = &kept[position->second];
    }
    if (same != nullptr) {
      same->expression = entry.expression;
    } else {
      kept.push_back(entry);
    }
  }
}

// One merge of all `entries` (which read back as themselves).
void mergeAtOnce(html::HtmlNode& element, std::span<const DataAttributeEntry> entries) {
  // Scratch space kept between calls: a page has thousands of directives.
  thread_local std::vector<DataAttributeEntry> kept;
  thread_local std::string value;
  // The views stay valid after the attribute is removed: the document never
  // overwrites a text it handed out.
  keptEntries(element.AttributeOr(kDataAttributes), entries, kept);
  value.clear();
  for (const DataAttributeEntry& entry : kept) {
    value.append(entry.name).append(" ").append(entry.expression).append(",");
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A name given twice keeps its last expression, as when merged in turn.
    if (isNewName(entries.subspan(i + 1), entries[i].name)) continue;
    value.append(entries[i].name).append(" ").append(entries[i].expression).append(",");
  }
  value.pop_back();
  element.RemoveAttributes(kDataAttributes);
  element.AppendAttribute(kDataAttributes, value);
}

}  // namespace

void setDataAttributesEntries(html::HtmlNode& element, std::span<const DataAttributeEntry> entries) {
  if (entries.empty()) return;
  for (const DataAttributeEntry& entry : entries) {
    if (!readsBackAsItself(entry)) {
      for (std::size_t i = 0; i < entries.size(); ++i) mergeAtOnce(element, entries.subspan(i, 1));
      return;
    }
  }
  mergeAtOnce(element, entries);
}

void setDataAttributesAttribute(html::HtmlNode& element, std::string_view entryName,
                                std::string_view expression) {
  const DataAttributeEntry entry{entryName, expression};
  mergeAtOnce(element, std::span(&entry, 1));
}

void prepareLanguage(html::HtmlNode& document, types::PageData& entry) {
  html::HtmlNode* root = html::FindFirstElement(&document, html::Tag::Html);
  if (root == nullptr) return;
  setDataAttributesAttribute(*root, "lang", "path:lang");
  const std::string_view lang = root->AttributeOr("lang");
  entry.Lang = lang.empty() ? kDefaultLanguage : lang;
}

void prepareTitle(html::HtmlNode& document, types::PageData& entry) {
  // A title is already there only when a page with the same key was
  // prepared earlier in the run; the first one keeps it.
  if (!entry.Title.empty()) return;
  html::HtmlNode* title = html::FindFirstElement(&document, html::Tag::Title);
  if (title == nullptr) return;
  title->RemoveAttributes("data-replace");
  title->AppendAttribute("data-replace", "path:title");
  std::string text;
  for (const html::HtmlNode* child = title->firstChild(); child != nullptr; child = child->nextSibling()) {
    if (child->IsText()) text.append(child->data());
  }
  entry.Title = std::move(text);
}

std::string metaSelector(std::string_view name) {
  std::string selector = "meta[name=";
  selector.append(name).append("]");
  return selector;
}

void prepareMeta(html::HtmlNode& document, types::PageData& entry, std::string_view name) {
  if (entry.Meta.contains(name)) return;
  const auto selector = css::Selector::Compile(metaSelector(name));
  if (selector) markMeta(selector->MatchFirst(document), entry, name);
}

void markMeta(html::HtmlNode* meta, types::PageData& entry, std::string_view name) {
  if (meta == nullptr || entry.Meta.contains(name)) return;
  std::string expression = "path:meta.";
  expression.append(name);
  setDataAttributesAttribute(*meta, "content", expression);
  entry.Meta.emplace(name, meta->AttributeOr("content"));
}

}  // namespace zarn::prepare

// The language, title and meta steps, and the merge of one entry into a
// data-attributes directive that several steps share.
#include <unordered_map>
#include <utility>
#include <vector>

#include "libraries/markup/html/selector/selector.h"
#include "libraries/utilities/text/text.h"
#include "source/template/steps.h"

namespace zarn::prepare {
namespace {

constexpr std::string_view kDataAttributes = "data-attributes";
constexpr std::string_view kDefaultLanguage = "en";

}  // namespace

void setDataAttributesAttribute(html::HtmlNode& element, std::string_view entryName,
                                std::string_view expression) {
  // The old value is copied: the attribute it lives in is removed below.
  const std::string current(element.AttributeOr(kDataAttributes));
  std::vector<std::pair<std::string_view, std::string_view>> kept;
  std::unordered_map<std::string_view, std::size_t> positions;
  std::size_t start = 0;
  while (start <= current.size() && !current.empty()) {
    std::size_t comma = current.find(',', start);
    if (comma == std::string::npos) comma = current.size();
    const std::string_view part =
        text::TrimWhiteSpace(std::string_view(current).substr(start, comma - start));
    start = comma + 1;
    const std::size_t space = part.find(' ');
    if (space == std::string_view::npos || space == 0) continue;
    const std::string_view name = part.substr(0, space);
    if (name == entryName) continue;
    const auto [position, added] = positions.try_emplace(name, kept.size());
    if (added) {
      kept.emplace_back(name, part.substr(space + 1));
    } else {
      kept[position->second].second = part.substr(space + 1);
    }
  }

  std::string value;
  for (const auto& [name, entryExpression] : kept) {
    value.append(name).append(" ").append(entryExpression).append(",");
  }
  value.append(entryName).append(" ").append(expression);
  element.RemoveAttributes(kDataAttributes);
  element.AppendAttribute(kDataAttributes, value);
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

void prepareMeta(html::HtmlNode& document, types::PageData& entry, std::string_view name) {
  if (entry.Meta.contains(name)) return;
  std::string selectorText = "meta[name=";
  selectorText.append(name).append("]");
  const auto selector = css::Selector::Compile(selectorText);
  if (!selector) return;
  html::HtmlNode* meta = selector->MatchFirst(document);
  if (meta == nullptr) return;
  std::string expression = "path:meta.";
  expression.append(name);
  setDataAttributesAttribute(*meta, "content", expression);
  entry.Meta.emplace(name, meta->AttributeOr("content"));
}

}  // namespace zarn::prepare

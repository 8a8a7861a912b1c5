// The image and anchor steps: the translatable attributes of every img and
// a element go into the entry, and a data-attributes directive sets them
// again at generation.
#include "libraries/markup/html/selector/selector.h"
#include "libraries/utilities/log/log.h"
#include "source/template/steps.h"
#include "source/util/id.h"

namespace zarn::prepare {
namespace {

// The id for the element: its reference (made from `keyText` when it has
// none), or an internal id when that is empty. The element gets it later
// (setReference).
std::string referenceOf(const html::HtmlNode& element, std::string_view keyText) {
  std::string id = util::ReferenceOrTextKey(element, keyText);
  return id.empty() ? util::NewInternalId() : id;
}

// Logs the outcome of the look-up and returns the id to use: a fresh
// internal id when the id is taken by other content.
std::string settleId(Lookup found, std::string id, std::string_view noun, LazyLogContent& logContent) {
  if (found == Lookup::Stored) {
    if (log::Enabled(log::Level::Info)) logStored(noun, id, logContent.Get());
  } else if (found == Lookup::Conflict) {
    std::string newId = util::NewInternalId();
    if (log::Enabled(log::Level::Warn)) logConflict(noun, id, logContent.Get(), newId, Advice::AddReference);
    return newId;
  }
  return id;
}

void setReference(html::HtmlNode& element, const std::string& id) {
  element.RemoveAttributes(util::kReferenceAttribute);
  element.AppendAttribute(util::kReferenceAttribute, id);
}

// An attribute and the field of the record that holds its value.
struct Field {
  std::string_view attribute;
  std::string_view field;
};

// Merges the entries "<attribute> path:<list>.<id>.<field>" for the
// attributes into the element's data-attributes, in the order given. With
// OnlyPresent, an attribute the element does not have gets no entry (and
// an element with none of them keeps its directive as it is).
enum class Entries { All, OnlyPresent };

void setDirective(html::HtmlNode& element, std::string_view list, std::string_view id,
                  const Field (&fields)[3], Entries which, std::string& buffer) {
  buffer.clear();
  std::size_t ends[3];
  bool wanted[3];
  for (std::size_t i = 0; i < 3; ++i) {
    wanted[i] = which == Entries::All || element.HasAttribute(fields[i].attribute);
    if (wanted[i]) {
      buffer.append("path:").append(list).append(".").append(id).append(".").append(fields[i].field);
    }
    ends[i] = buffer.size();
  }
  const std::string_view expressions = buffer;
  DataAttributeEntry entries[3];
  std::size_t count = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (wanted[i]) entries[count++] = {fields[i].attribute, expressions.substr(start, ends[i] - start)};
    start = ends[i];
  }
  if (count > 0) setDataAttributesEntries(element, std::span(entries, count));
}

constexpr Field kImageFields[] = {{"src", "source"}, {"alt", "alt"}, {"title", "title"}};
constexpr Field kAnchorFields[] = {{"href", "href"}, {"title", "title"}, {"hreflang", "hreflang"}};

}  // namespace

void prepareImages(html::HtmlNode& document, types::PageData& entry) {
  const auto selector = css::Selector::Compile(kImageSelector);
  if (selector) markImages(selector->MatchAll(document), entry);
}

void prepareAnchors(html::HtmlNode& document, types::PageData& entry) {
  const auto selector = css::Selector::Compile(kAnchorSelector);
  if (selector) markAnchors(selector->MatchAll(document), entry);
}

void markImages(const std::vector<html::HtmlNode*>& images, types::PageData& entry) {
  RecordIndex<types::Image> index(entry.Images);
  std::string logBuffer;
  LazyLogContent logContent(logBuffer);
  std::string keyText;
  std::string buffer;
  for (html::HtmlNode* element : images) {
    logContent.Reset(*element, "");
    if (log::Enabled(log::Level::Info)) log::Info({"Found img node: ", logContent.Get()});
    // Views of the document's texts, which outlive the attributes' changes.
    const std::string_view source = element->AttributeOr("src");
    const std::string_view alt = element->AttributeOr("alt");
    const std::string_view title = element->AttributeOr("title");
    keyText.assign(alt).append(title).append(source);
    logContent.Freeze(log::Enabled(log::Level::Warn));
    std::string id = referenceOf(*element, keyText);
    const Lookup found = lookUp(index, id, [&](const types::Image& record) {
      return record.Alt == alt && record.Title == title && record.Source == source;
    });
    id = settleId(found, std::move(id), "image", logContent);

    setReference(*element, id);
    setDirective(*element, "images", id, kImageFields, Entries::All, buffer);
    if (found != Lookup::Stored) {
      entry.Images.push_back({.Id = std::move(id),
                              .Source = std::string(source),
                              .Alt = std::string(alt),
                              .Title = std::string(title)});
      index.Added();
    }
  }
}

void markAnchors(const std::vector<html::HtmlNode*>& anchors, types::PageData& entry) {
  RecordIndex<types::Anchor> index(entry.Anchors);
  std::string logBuffer;
  LazyLogContent logContent(logBuffer);
  std::string keyText;
  std::string buffer;
  for (html::HtmlNode* element : anchors) {
    logContent.Reset(*element, "");
    if (log::Enabled(log::Level::Info)) log::Info({"Found a node: ", logContent.Get()});
    const std::string_view href = element->AttributeOr("href");
    const std::string_view hrefLang = element->AttributeOr("hreflang");
    const std::string_view title = element->AttributeOr("title");
    keyText.assign(title).append(hrefLang).append(href);
    if (keyText.empty()) {
      log::Warn({"The anchor '", logContent.Get(),
                 "' has no title, hreflang and href attribute! Will use the content of the anchor as key."});
      keyText = logContent.Get();
    }
    logContent.Freeze(log::Enabled(log::Level::Warn));
    std::string id = referenceOf(*element, keyText);
    const Lookup found = lookUp(index, id, [&](const types::Anchor& record) {
      return record.Title == title && record.HrefLang == hrefLang && record.Href == href;
    });
    id = settleId(found, std::move(id), "anchor", logContent);

    // An empty title or hreflang written onto every link would change the
    // page (an empty hreflang is not even valid), so only the attributes the
    // anchor has are set at generation; the record keeps all three.
    setDirective(*element, "anchors", id, kAnchorFields, Entries::OnlyPresent, buffer);
    setReference(*element, id);
    if (found != Lookup::Stored) {
      log::Info({"Added anchor: ", id, " to storage"});
      entry.Anchors.push_back({.Id = std::move(id),
                               .Href = std::string(href),
                               .HrefLang = std::string(hrefLang),
                               .Title = std::string(title)});
      index.Added();
    }
  }
}

}  // namespace zarn::prepare

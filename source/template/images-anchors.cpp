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
// none), or an internal id when that is empty.
std::string referenceOf(html::HtmlNode& element, std::string_view keyText) {
  std::string id = util::GetOrCreateReference(element, keyText);
  return id.empty() ? util::NewInternalId() : id;
}

// Logs the outcome of the look-up and returns the id to use: a fresh
// internal id when the id is taken by other content.
std::string settleId(Lookup found, std::string id, std::string_view noun, std::string_view logContent) {
  if (found == Lookup::Stored) {
    log::Info(storedMessage(noun, id, logContent));
  } else if (found == Lookup::Conflict) {
    std::string newId = util::NewInternalId();
    log::Warn(conflictMessage(noun, id, logContent, newId, referenceAdvice(noun)));
    return newId;
  }
  return id;
}

void setReference(html::HtmlNode& element, const std::string& id) {
  element.RemoveAttributes(util::kReferenceAttribute);
  element.AppendAttribute(util::kReferenceAttribute, id);
}

std::string expressionFor(std::string_view list, const std::string& id, std::string_view field) {
  std::string expression = "path:";
  expression.append(list).append(".").append(id).append(".").append(field);
  return expression;
}

}  // namespace

void prepareImages(html::HtmlNode& document, types::PageData& entry) {
  const auto selector = css::Selector::Compile("img");
  if (!selector) return;
  RecordIndex<types::Image> index(entry.Images);
  for (html::HtmlNode* element : selector->MatchAll(document)) {
    const std::string logContent = buildLogContent(*element, "");
    log::Info("Found img node: " + logContent);
    types::Image image{.Id = {},
                       .Source = std::string(element->AttributeOr("src")),
                       .Alt = std::string(element->AttributeOr("alt")),
                       .Title = std::string(element->AttributeOr("title"))};
    image.Id = referenceOf(*element, image.Alt + image.Title + image.Source);
    const Lookup found = lookUp(index, image.Id, [&](const types::Image& record) {
      return record.Alt == image.Alt && record.Title == image.Title && record.Source == image.Source;
    });
    image.Id = settleId(found, std::move(image.Id), "image", logContent);

    setReference(*element, image.Id);
    setDataAttributesAttribute(*element, "src", expressionFor("images", image.Id, "source"));
    setDataAttributesAttribute(*element, "alt", expressionFor("images", image.Id, "alt"));
    setDataAttributesAttribute(*element, "title", expressionFor("images", image.Id, "title"));
    if (found != Lookup::Stored) {
      entry.Images.push_back(std::move(image));
      index.Added();
    }
  }
}

void prepareAnchors(html::HtmlNode& document, types::PageData& entry) {
  const auto selector = css::Selector::Compile("a");
  if (!selector) return;
  RecordIndex<types::Anchor> index(entry.Anchors);
  for (html::HtmlNode* element : selector->MatchAll(document)) {
    const std::string logContent = buildLogContent(*element, "");
    log::Info("Found a node: " + logContent);
    types::Anchor anchor{.Id = {},
                         .Href = std::string(element->AttributeOr("href")),
                         .HrefLang = std::string(element->AttributeOr("hreflang")),
                         .Title = std::string(element->AttributeOr("title"))};
    std::string keyText = anchor.Title + anchor.HrefLang + anchor.Href;
    if (keyText.empty()) {
      log::Warn("The anchor '" + logContent +
                "' has no title, hreflang and href attribute! Will use the content of the anchor as key.");
      keyText = logContent;
    }
    anchor.Id = referenceOf(*element, keyText);
    const Lookup found = lookUp(index, anchor.Id, [&](const types::Anchor& record) {
      return record.Title == anchor.Title && record.HrefLang == anchor.HrefLang && record.Href == anchor.Href;
    });
    anchor.Id = settleId(found, std::move(anchor.Id), "anchor", logContent);

    setDataAttributesAttribute(*element, "href", expressionFor("anchors", anchor.Id, "href"));
    setDataAttributesAttribute(*element, "title", expressionFor("anchors", anchor.Id, "title"));
    setDataAttributesAttribute(*element, "hreflang", expressionFor("anchors", anchor.Id, "hreflang"));
    setReference(*element, anchor.Id);
    if (found != Lookup::Stored) {
      log::Info("Added anchor: " + anchor.Id + " to storage");
      entry.Anchors.push_back(std::move(anchor));
      index.Added();
    }
  }
}

}  // namespace zarn::prepare

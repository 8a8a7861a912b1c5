// Translation blocks (script elements holding a JSON object) and the heads
// of vorlin-datatable elements, whose labels share the Text list with the
// page's texts.
#include "libraries/markup/html/selector/selector.h"
#include "libraries/utilities/json/json.h"
#include "libraries/utilities/log/log.h"
#include "libraries/utilities/text/text.h"
#include "source/template/steps.h"
#include "source/util/id.h"

namespace zarn::prepare {
namespace {

constexpr std::string_view kVorlinHeadAttribute = "data-vorlin-head";

// The decoded object of a block; an empty map when the content is not a
// JSON object, after the decoder's message has gone to standard output.
DataValue::Map decodeBlock(std::string_view content) {
  auto decoded = json::DecodeObject(content);
  if (decoded) return std::move(*decoded);
  // The one message of the run that is not logged: translators look for it
  // on standard output.
  log::Print(decoded.error().message);
  return {};
}

}  // namespace

void prepareTranslationJson(html::HtmlNode& document, types::PageData& entry) {
  const auto selector = css::Selector::Compile(kTranslationBlockSelector);
  if (selector) markTranslationBlocks(selector->MatchAll(document), entry);
}

void markTranslationBlocks(const std::vector<html::HtmlNode*>& blocks, types::PageData& entry) {
  RecordIndex<types::Translations> index(entry.Translations);
  for (html::HtmlNode* block : blocks) {
    std::string id(block->AttributeOr(util::kReferenceAttribute));
    if (id.empty()) id = util::NewInternalId();
    log::Info({"Found json translation: ", id});
    if (index.First(id) != nullptr) {
      log::Info({"The ID ", id,
                 " for the json translation is already in use! If this is not intended, please change the ID "
                 "in the HTML file. Will use ID: ",
                 id});
      continue;
    }
    std::string type(block->AttributeOr("type"));
    block->RemoveAttributes("data-replace");
    block->AppendAttribute("data-replace", "path:translations." + id + ".content");

    std::string content;
    for (const html::HtmlNode* child = block->firstChild(); child != nullptr; child = child->nextSibling()) {
      if (child->IsText()) content.append(child->data());
    }
    DataValue::Map keyValues = decodeBlock(text::TrimWhiteSpace(content));

    log::Info({"Added json translation: ", id, " (", type, ") to storage"});
    entry.Translations.push_back({std::move(id), std::move(type), DataValue::TextMap(std::move(keyValues))});
    index.Added();
  }
}

void checkVorlinDatatableHead(html::HtmlNode& table, TextStep& step) {
  const auto selector = css::Selector::Compile("[data-vorlin-head]");
  if (!selector) return;
  LazyLogContent logContent(step.logContent);
  std::string& expression = step.expression;
  for (html::HtmlNode* head : selector->MatchAll(table)) {
    // A view of the document's text, which outlives the attribute's changes.
    const std::string_view label = head->AttributeOr(kVorlinHeadAttribute);
    logContent.Reset(*head, label);
    logContent.Freeze(log::Enabled(log::Level::Warn));
    std::string id = util::GetOrCreateReference(*head, label);
    if (!id.empty()) {
      log::Info({"Create key: ", id});
    } else {
      id = util::NewInternalId();
      if (log::Enabled(log::Level::Warn)) {
        log::Warn({"Could not build key for: '", logContent.Get(), "', using ID: ", id, " instead."});
      }
    }

    const Lookup found =
        lookUp(step.index, id, [&](const types::TextRecord& record) { return record.Text == label; });
    if (found == Lookup::Stored) {
      if (log::Enabled(log::Level::Info)) logStored("head", id, logContent.Get());
    } else if (found == Lookup::Conflict) {
      std::string newId = util::NewInternalId();
      if (log::Enabled(log::Level::Warn)) logConflict("head", id, logContent.Get(), newId, Advice::AddReference);
      id = std::move(newId);
    }

    // The directive sets the label alone; whatever it held before goes.
    expression.assign("data-vorlin-head path:text.").append(id).append(".text");
    head->RemoveAttributes("data-attributes");
    head->AppendAttribute("data-attributes", expression);
    if (found != Lookup::Stored) {
      if (log::Enabled(log::Level::Info)) log::Info({"Added head: ", id, " (", logContent.Get(), ") to storage"});
      step.entry.Text.push_back({std::string(label), std::move(id)});
      step.index.Added();
    }
  }
}

}  // namespace zarn::prepare

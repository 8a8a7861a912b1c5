// Repetition: one processed copy of an element per item of a list or entry
// of a map, each copy by an engine of its own over the shared dataset.
#include <memory>
#include <string>
#include <utility>

#include "libraries/markup/html/engine/engine.h"
#include "libraries/markup/html/engine/error.h"
#include "libraries/markup/html/engine/reparse.h"

namespace zarn::engine {

using html::HtmlNode;

void Engine::processRepeat(HtmlNode* element, std::string_view value) {
  HtmlNode* parent = element->parent();
  if (parent == nullptr) {
    errors_.push_back(UnsupportedTypeError{"Node has no parent", element->kind()});
    return;
  }
  const std::size_t space = value.find(' ');
  if (value.empty() || space == std::string_view::npos) return;
  const std::string name(value.substr(0, space));
  if (nesting_ >= kMaxRepeatNesting) {
    errors_.push_back(Error("repeat nested too deeply"));
    return;
  }
  auto evaluated = evaluate(value.substr(space + 1));
  if (!evaluated) {
    errors_.push_back(evaluated.error());
    return;
  }
  // The copies change the dataset, so the value is taken out of it first.
  DataValue result = evaluated->Take();

  HtmlNode* nextSibling = element->nextSibling();
  noteChange(reparse::CopiesStay(*element));
  parent->RemoveChild(element);
  DataValue::Dataset dataset = transformer_->Dataset();
  if (dataset == nullptr) dataset = std::make_shared<DataValue::Map>();

  auto run = [&](const std::string& key, DataValue item) {
    if (overBudget(parent)) return;
    std::vector<Error> copyErrors = runNode(element, dataset, key, std::move(item), nextSibling, parent);
    errors_.insert(errors_.end(), std::make_move_iterator(copyErrors.begin()),
                   std::make_move_iterator(copyErrors.end()));
  };
  // The value belongs to this call, so its items can be moved into the
  // dataset one at a time.
  switch (result.kind()) {
    case DataValue::Kind::List:
      for (DataValue& item : result.MutableList()) run(name, std::move(item));
      break;
    case DataValue::Kind::TextList:
      for (const std::string& item : result.AsTextList()) run(name, DataValue::Text(item));
      break;
    case DataValue::Kind::AnyMap:
    case DataValue::Kind::TextMap:
      for (auto& [key, item] : result.MutableMap()) run(key, std::move(item));
      break;
    case DataValue::Kind::TextTextMap:
      for (const auto& [key, item] : result.AsTextTextMap()) run(key, DataValue::Text(item));
      break;
    case DataValue::Kind::Dataset: {
      // The dataset itself: every key is bound already, so every entry fails;
      // a copy keeps the iteration apart from the map that runNode consults.
      const DataValue::Map entries = result.AsDataset() ? *result.AsDataset() : DataValue::Map{};
      for (const auto& [key, item] : entries) run(key, item);
      break;
    }
    default:
      errors_.push_back(UnsupportedTypeError{"Unsupported iterator type", element->kind()});
      break;
  }
}

std::vector<Error> Engine::runNode(HtmlNode* element, const DataValue::Dataset& dataset,
                                   const std::string& key, DataValue item, HtmlNode* nextSibling,
                                   HtmlNode* parent) {
  if (dataset->contains(key)) return {UnsupportedTypeError{"Key already exists", element->kind()}};
  dataset->emplace(key, std::move(item));

  Engine copyEngine(dataset, nesting_ + 1);
  copyEngine.budget_ = budget_;
  HtmlNode* copy = element->document().CloneNode(element);
  copyEngine.ProcessNodes(copy);
  // The copy's engine only changes the detached copy, so the noted sibling is
  // still a child of the parent.
  parent->InsertBefore(copy, nextSibling);

  dataset->erase(key);
  noteChange(!copyEngine.changesOnReparse_);
  return std::move(copyEngine.errors_);
}

}  // namespace zarn::engine

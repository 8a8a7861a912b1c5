/*
 * Applies one page's removals, additions and attribute settings to an HTML tree and renders the
 * result. Both ways in, from text or from an existing tree, end in applyModifications, which sets
 * the memory budget, runs the three steps and serialises. The steps share that one tree, so a
 * later selector sees what the earlier steps left. The first error ends the work and is returned,
 * with the tree already changed up to that point.
 */
#include "source/html/modifications.h"

#include <string>

#include "libraries/markup/html/node/budget.h"
#include "libraries/markup/html/node/node.h"
#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/selector/selector.h"
#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/log/log.h"

namespace zarn::generate {
namespace {

using html::HtmlNode;

// "There are N <kind> modifications set for <export>" or
// "No <kind> modifications set for <export>".
void logCount(std::size_t count, std::string_view kind, std::string_view exportPath) {
  // `count` is the number of records on the page, not of elements matched. A kind without records
  // still gets its line.
  std::string message;
  if (count > 0) {
    message = "There are " + std::to_string(count) + " ";
  } else {
    message = "No ";
  }
  message.append(kind);
  message += " modifications set for ";
  message.append(exportPath);
  log::Info(message);
}

Status applyRemovals(const types::PageData& page, HtmlNode& root) {
  logCount(page.Modifications.Remove.size(), "remove", page.Export);
  for (const std::string& text : page.Modifications.Remove) {
    auto selector = css::Selector::CompileSingle(text);
    if (!selector) return std::unexpected(selector.error());
    // Nested matches need no special care: an inner match is detached from an outer one that has
    // already left the tree.
    for (HtmlNode* match : selector->MatchAll(root)) match->Detach();
  }
  return Ok();
}

Status applyAdditions(const types::PageData& page, HtmlNode& root, const html::MemoryBudget& budget) {
  logCount(page.Modifications.Add.size(), "add", page.Export);
  for (const types::AddModification& addition : page.Modifications.Add) {
    auto selector = css::Selector::CompileSingle(addition.Selector);
    if (!selector) return std::unexpected(selector.error());
    for (HtmlNode* match : selector->MatchAll(root)) {
      if (match->parent() == nullptr) continue;
      // Parsed for each element in its context, so that rows parse as rows
      // inside a table; the nodes keep the order of the html text.
      HtmlNode* first = match->firstChild();
      // `first` stays fixed while nodes go in before it, so each lands after the previous one:
      // `<b>x</b><i>y</i>` added to `<li>1</li>` gives b, i, 1.
      for (HtmlNode* node : html::ParseFragment(addition.Html, *match, root.document())) {
        match->InsertBefore(node, first);
      }
      // Checked after each element because the budget counts the html once, while a selector with
      // many matches inserts it many times.
      if (budget.Exceeded(root.document())) {
        return std::unexpected(budget.ExceededError("page " + page.Export));
      }
    }
  }
  return Ok();
}

Status applyAttributes(const types::PageData& page, HtmlNode& root, const html::MemoryBudget& budget) {
  logCount(page.Modifications.SetAttribute.size(), "set attribute", page.Export);
  for (const types::SetAttributeModification& setting : page.Modifications.SetAttribute) {
    auto selector = css::Selector::CompileSingle(setting.Selector);
    if (!selector) return std::unexpected(selector.error());
    for (HtmlNode* match : selector->MatchAll(root)) {
      if (match->parent() == nullptr) continue;
      // Removing and then appending moves an existing attribute to the end: `lang="en" id="p"`
      // becomes `id="p" lang="de"`.
      match->RemoveFirstAttribute(setting.Name);
      match->AppendAttribute(setting.Name, setting.Value);
      log::Info("Set attribute " + setting.Name + " to " + setting.Value + " for " + page.Export);
      if (budget.Exceeded(root.document())) {
        return std::unexpected(budget.ExceededError("page " + page.Export));
      }
    }
  }
  return Ok();
}

// The page may grow by its modifications to the memory budget of the page
// (`pageBytes`) and the texts they add.
Result<std::string> applyModifications(const types::PageData& page, HtmlNode& root, std::size_t pageBytes) {
  // A page of 1000 bytes with a 200-byte addition and `lang` set to `de` gives 1000 + 200 + 4 + 2
  // = 1206. Removals add nothing.
  std::size_t inputBytes = pageBytes;
  for (const types::AddModification& addition : page.Modifications.Add) inputBytes += addition.Html.size();
  for (const types::SetAttributeModification& setting : page.Modifications.SetAttribute) {
    inputBytes += setting.Name.size() + setting.Value.size();
  }
  const html::MemoryBudget budget(inputBytes);
  // The order matters: added elements cannot be hit by the page's own removals, but they can
  // receive attributes.
  if (auto done = applyRemovals(page, root); !done) return std::unexpected(done.error());
  if (auto done = applyAdditions(page, root, budget); !done) return std::unexpected(done.error());
  if (auto done = applyAttributes(page, root, budget); !done) return std::unexpected(done.error());
  return html::Render(root);
}

}  // namespace

Result<std::string> doModifications(const types::PageData& page, std::string_view text) {
  log::Info("Modifications for " + page.Export);
  const auto document = html::ParseDocument(text);
  return applyModifications(page, *document->root(), text.size());
}

// SettleTree changes the tree, so it stands last: when either earlier condition fails, the tree is
// left untouched.
bool ModifiableDirectly(bool templateParsesBack, const engine::Engine& engine, HtmlNode& root) {
  return templateParsesBack && !engine.ChangesOnReparse() && engine::SettleTree(root);
}

Result<std::string> ModifyDocument(const types::PageData& page, HtmlNode& root) {
  log::Info("Modifications for " + page.Export);
  // The tree takes the place of the page's text, which is never made.
  return applyModifications(page, root, root.document().Footprint());
}

}  // namespace zarn::generate

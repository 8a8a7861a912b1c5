/*
 * Turns selector text into a Program once and runs that Program over nodes as often as asked.
 * Compile and CompileSingle differ in the GroupMode they pass and hand a syntax error straight
 * back, so a Selector is built only around a finished Program. The four searches go through walk,
 * which tests nodes in document order and lets its callback end it: first stops at the first hit,
 * all collects to the end. Matches skips the walk and tests one element.
 */
#include "libraries/markup/html/selector/selector.h"

#include <utility>

#include "libraries/markup/html/selector/matcher.h"
#include "libraries/markup/html/selector/program.h"
#include "libraries/markup/html/selector/tree.h"

namespace zarn::css {

struct Selector::Compiled {
  Program program;
};

namespace {

using html::HtmlNode;

// Calls `found` with every matching element of the subtree of `root` in
// document order (root itself only when `includeRoot`) until it returns false.
template <class Found>
void walk(const Program& program, const HtmlNode& root, bool includeRoot, Found found) {
  // One matcher serves the whole walk, with root as its scope even when root itself is not tested.
  Matcher matcher(program, SiblingCache::On, &root, root.document().mode());
  // A template's contents are not part of the tree searched.
  const HtmlNode* node = includeRoot ? &root : nextInScope(&root, &root);
  for (; node != nullptr; node = nextInScope(node, &root)) {
    // Searches take a const root but hand out mutable nodes, hence the cast.
    if (node->IsElement() && matcher.Matches(*node) && !found(const_cast<HtmlNode*>(node))) return;
  }
}

HtmlNode* first(const Program& program, const HtmlNode& root, bool includeRoot) {
  HtmlNode* result = nullptr;
  walk(program, root, includeRoot, [&](HtmlNode* node) {
    result = node;
    return false;
  });
  return result;
}

std::vector<HtmlNode*> all(const Program& program, const HtmlNode& root, bool includeRoot) {
  std::vector<HtmlNode*> result;
  walk(program, root, includeRoot, [&](HtmlNode* node) {
    result.push_back(node);
    return true;
  });
  return result;
}

}  // namespace

Result<Selector> Selector::Compile(std::string_view text) {
  Result<Program> program = CompileProgram(text, GroupMode::AllowGroup);
  if (!program) return std::unexpected(std::move(program.error()));
  return Selector(std::make_unique<Compiled>(Compiled{std::move(*program)}));
}

Result<Selector> Selector::CompileSingle(std::string_view text) {
  Result<Program> program = CompileProgram(text, GroupMode::SingleSelector);
  if (!program) return std::unexpected(std::move(program.error()));
  return Selector(std::make_unique<Compiled>(Compiled{std::move(*program)}));
}

Selector::Selector(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
// Defined here because destroying the unique_ptr needs the complete Compiled. A moved-from
// Selector holds null and may only be assigned to or destroyed.
Selector::Selector(Selector&&) noexcept = default;
Selector& Selector::operator=(Selector&&) noexcept = default;
Selector::~Selector() = default;

// Builds its own matcher per call, so calls share nothing but the Program.
bool Selector::Matches(const html::HtmlNode& element, const html::HtmlNode* scope) const {
  Matcher matcher(compiled_->program, SiblingCache::Off, scope, element.document().mode());
  return matcher.Matches(element);
}

html::HtmlNode* Selector::MatchFirst(const html::HtmlNode& root) const {
  return first(compiled_->program, root, false);
}

std::vector<html::HtmlNode*> Selector::MatchAll(const html::HtmlNode& root) const {
  return all(compiled_->program, root, false);
}

html::HtmlNode* Selector::MatchFirstInSubtree(const html::HtmlNode& root) const {
  return first(compiled_->program, root, true);
}

std::vector<html::HtmlNode*> Selector::MatchAllInSubtree(const html::HtmlNode& root) const {
  return all(compiled_->program, root, true);
}

}  // namespace zarn::css

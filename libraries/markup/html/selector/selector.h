// CSS selectors over the HtmlNode tree, as a browser's querySelectorAll
// matches them on a page as loaded. Results are always in document order
// (depth first, parents before children); the contents of template elements
// are not searched. Combinators may reach
// elements outside the node a search starts from, as in a browser; only the
// results are limited to its subtree. A compiled Selector holds no state
// between calls and may be shared; the tree must not change during a call.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "libraries/markup/html/node/node.h"
#include "libraries/utilities/error/error.h"

namespace zarn::css {

class Selector {
 public:
  // A selector or a comma-separated selector group. A syntax error is an
  // Error whose message names the position as a byte offset from 0, for
  // example "unexpected token ')' at position 3"; a selector whose
  // :not/:is/:where/:has/:nth-*(of) arguments nest deeper than 32 levels
  // is the error "selector nested too deeply".
  static Result<Selector> Compile(std::string_view text);
  // Exactly one selector: a group (a comma at the top level) is an error.
  static Result<Selector> CompileSingle(std::string_view text);

  Selector(Selector&&) noexcept;
  Selector& operator=(Selector&&) noexcept;
  ~Selector();

  // Whether `element` (an element node) matches; false for other nodes.
  // :scope is `scope`, the element a search starts from, or the root
  // element when there is none. Elements inside a template's contents
  // match within those contents (the searches never reach them).
  bool Matches(const html::HtmlNode& element, const html::HtmlNode* scope = nullptr) const;
  // Below `root`; root itself not tested.
  html::HtmlNode* MatchFirst(const html::HtmlNode& root) const;
  std::vector<html::HtmlNode*> MatchAll(const html::HtmlNode& root) const;
  // In the subtree of `root`, root included (tested first).
  html::HtmlNode* MatchFirstInSubtree(const html::HtmlNode& root) const;
  std::vector<html::HtmlNode*> MatchAllInSubtree(const html::HtmlNode& root) const;

 private:
  struct Compiled;
  explicit Selector(std::unique_ptr<Compiled> compiled);
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace zarn::css

// Matching a compiled selector against elements. Not part of the unit's
// interface.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "libraries/markup/html/node/node.h"
#include "libraries/markup/html/selector/program.h"
#include "libraries/markup/html/selector/states.h"

namespace zarn::css {

// Whether a Matcher remembers sibling indexes between calls. Worth it when
// one query tests many elements in document order; the tree must not change
// while such a Matcher is in use.
enum class SiblingCache : std::uint8_t { Off, On };

// One matching session: the scratch space of a query, allocated once so
// that testing a candidate allocates nothing. Not shareable between threads.
class Matcher {
 public:
  // `scope` is the node a search starts from (:scope); `mode` the mode of
  // the document the elements belong to.
  Matcher(const Program& program, SiblingCache cache, const html::HtmlNode* scope, html::DocumentMode mode);
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // Whether the element matches the whole selector.
  bool Matches(const html::HtmlNode& element);

 private:
  // A backtracking point of a complex selector: the candidate now being
  // tried for the compound to the left of one that matched.
  struct Frame {
    const html::HtmlNode* candidate;
  };
  struct CacheEntry {
    const html::HtmlNode* parent = nullptr;
    const html::HtmlNode* element = nullptr;
    std::int64_t index = 0;
  };

  bool matchList(int list, const html::HtmlNode& element);
  bool matchComplex(const Complex& complex, const html::HtmlNode& element);
  bool matchCompound(const Compound& compound, const html::HtmlNode& element);
  bool matchSimple(const Simple& simple, const html::HtmlNode& element);
  bool matchNth(const Simple& simple, const html::HtmlNode& element);
  bool matchHas(const Simple& simple, const html::HtmlNode& element);
  bool anyRelativeMatch(const Complex& complex, const html::HtmlNode& anchor);
  bool matchInSubtree(const Complex& complex, const html::HtmlNode& top, bool includeTop,
                      std::size_t depthLimit);
  CacheEntry* cacheEntry(const Simple& simple, const html::HtmlNode& element, bool ofType);

  static constexpr std::size_t kInlineFrames = 32;
  static constexpr std::size_t kCacheWays = 64;

  const Program& program_;
  std::array<Frame, kInlineFrames> inlineFrames_;
  std::vector<Frame> heapFrames_;
  Frame* frames_ = nullptr;
  // First free frame; nested matches stack their frames above it.
  std::size_t top_ = 0;
  // kCacheWays entries per :nth-* slot, chosen by the parent's address.
  std::vector<CacheEntry> cache_;
  // The element :has() is being tested on.
  const html::HtmlNode* anchor_ = nullptr;
  // The element a search starts from; null for a document or none.
  const html::HtmlNode* scope_;
  bool quirks_;
  // The document's default language, found when :lang() first needs it.
  bool defaultLanguageKnown_ = false;
  std::optional<std::string_view> defaultLanguage_;
  DirectionCache directions_;
};

}  // namespace zarn::css

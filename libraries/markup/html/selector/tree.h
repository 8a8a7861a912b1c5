// The tree as selectors see it, and the attribute look-ups the matcher
// shares. Not part of the unit's interface.
//
// The contents of a template element belong to its content fragment, not
// to the document: no element inside sees the template or its ancestors,
// and no search from outside sees them. The parser keeps them as the
// template's children, so these walks stop at templates.
#pragma once

#include <optional>
#include <string_view>

#include "libraries/markup/html/node/node.h"

namespace zarn::css {

inline bool isTemplate(const html::HtmlNode& node) { return node.IsHtml(html::Tag::Template); }

// The parent element; null at the top of the document or of a template's
// contents.
inline const html::HtmlNode* parentElement(const html::HtmlNode& node) {
  const html::HtmlNode* parent = node.parent();
  return parent != nullptr && parent->IsElement() && !isTemplate(*parent) ? parent : nullptr;
}

inline const html::HtmlNode* previousElement(const html::HtmlNode& node) {
  const html::HtmlNode* sibling = node.prevSibling();
  while (sibling != nullptr && !sibling->IsElement()) sibling = sibling->prevSibling();
  return sibling;
}

inline const html::HtmlNode* nextElement(const html::HtmlNode& node) {
  const html::HtmlNode* sibling = node.nextSibling();
  while (sibling != nullptr && !sibling->IsElement()) sibling = sibling->nextSibling();
  return sibling;
}

// The children of `node` as selectors see them: none for a template.
inline const html::HtmlNode* firstChild(const html::HtmlNode& node) {
  return isTemplate(node) ? nullptr : node.firstChild();
}

// The node after `node` in document order within the subtree of `root`,
// passing over template contents (and the children of `node` when
// `skipChildren`).
inline const html::HtmlNode* nextInScope(const html::HtmlNode* node, const html::HtmlNode* root,
                                         bool skipChildren = false) {
  return html::NextInTree(node, root, skipChildren || isTemplate(*node));
}

inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

inline bool isAsciiWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The value of the element's first attribute `lowerName` in no namespace
// (named in any case on HTML elements).
inline std::optional<std::string_view> attributeValue(const html::HtmlNode& element,
                                                      std::string_view lowerName) {
  const bool html = element.ns() == html::Namespace::Html;
  for (const html::Attribute& attribute : element.attributes()) {
    if (attribute.ns != html::AttributeNamespace::None) continue;
    if (html ? equalsIgnoreCase(attribute.key, lowerName) : attribute.key == lowerName) return attribute.value;
  }
  return std::nullopt;
}

inline bool hasAttribute(const html::HtmlNode& element, std::string_view lowerName) {
  return attributeValue(element, lowerName).has_value();
}

}  // namespace zarn::css

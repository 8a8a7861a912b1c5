// The log content of a node: what the preparation messages show of it.
#include <vector>

#include "libraries/markup/html/serializer/serializer.h"
#include "source/template/steps.h"
#include "source/util/id.h"

namespace zarn::prepare {
namespace {

constexpr std::size_t kMaxLogContent = 100;
constexpr std::size_t kMaxShortContent = 9;
constexpr std::string_view kCutMark = "...";

// A copy of `node` without its children, in `into`. Texts and attribute
// values longer than `maxBytes` are cut: the copy then writes no fewer than
// `maxBytes` bytes, the same as the original up to there.
html::HtmlNode* copyShallow(html::Document& into, const html::HtmlNode& node, std::size_t maxBytes) {
  html::HtmlNode* copy = node.IsElement() ? into.CreateElement(node.data(), node.tag(), node.ns())
                                          : into.CreateNode(node.kind(), node.data().substr(0, maxBytes));
  for (const html::Attribute& attribute : node.attributes()) {
    copy->AppendAttribute(attribute.key, std::string_view(attribute.value).substr(0, maxBytes), attribute.ns);
  }
  return copy;
}

// No more than the bytes that rendering `node` writes before its children
// (escaping only ever adds to them).
std::size_t renderedBytesAtLeast(const html::HtmlNode& node) {
  switch (node.kind()) {
    case html::NodeKind::Element: {
      std::size_t bytes = node.data().size() + 2;  // "<name>"
      for (const html::Attribute& attribute : node.attributes()) {
        bytes += attribute.key.size() + attribute.value.size() + 4;  // ` key="value"`
      }
      return bytes;
    }
    case html::NodeKind::Comment:
      return node.data().size() + 7;  // "<!--" and "-->"
    case html::NodeKind::Text:
    case html::NodeKind::Doctype:
    case html::NodeKind::Raw:
      return node.data().size();
    case html::NodeKind::Document:
    case html::NodeKind::Error:
      return 0;
  }
  return 0;
}

std::string cut(std::string html, std::size_t byteLimit) {
  if (html.size() > byteLimit + 1) html.resize(byteLimit + 1);
  return html;
}

bool isLogWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

std::string renderNode(const html::HtmlNode& node, std::size_t byteLimit) {
  // A text that is only a few bytes long may sit in an element that holds a
  // whole page, so a large element is not rendered whole: its nodes are
  // copied in document order, into a scratch document, until they write
  // more than the limit. The copy writes the same bytes as the original up
  // to the start of the first node left out, so its rendering starts with
  // the bytes wanted.
  if (!node.IsElement() && !node.IsDocument()) return cut(html::Render(node), byteLimit);
  std::size_t bytes = renderedBytesAtLeast(node);
  const html::HtmlNode* next = html::NextInTree(&node, &node);
  while (next != nullptr && bytes <= byteLimit) {
    bytes += renderedBytesAtLeast(*next);
    next = html::NextInTree(next, &node);
  }
  // Most parents are small: then rendering them whole costs no more.
  if (next == nullptr && bytes <= byteLimit) return cut(html::Render(node), byteLimit);

  html::Document scratch;
  struct Copied {
    const html::HtmlNode* original;
    html::HtmlNode* copy;
  };
  std::vector<Copied> ancestors;
  html::HtmlNode* top = copyShallow(scratch, node, byteLimit + 1);
  ancestors.push_back({&node, top});
  bytes = renderedBytesAtLeast(node);
  next = html::NextInTree(&node, &node);
  while (next != nullptr && bytes <= byteLimit) {
    while (ancestors.back().original != next->parent()) ancestors.pop_back();
    html::HtmlNode* copy = copyShallow(scratch, *next, byteLimit + 1);
    ancestors.back().copy->AppendChild(copy);
    ancestors.push_back({next, copy});
    bytes += renderedBytesAtLeast(*next);
    next = html::NextInTree(next, &node);
  }
  std::string out = html::Render(*top);
  // Nodes that write nothing (children of void elements, empty texts) can
  // make the estimate run ahead of the bytes; then render the original.
  if (out.size() <= byteLimit) out = html::Render(node);
  return cut(std::move(out), byteLimit);
}

std::string removeDuplicateWhitespaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inRun = false;
  for (char c : text) {
    if (isLogWhiteSpace(c)) {
      if (!inRun) out += ' ';
      inRun = true;
      continue;
    }
    inRun = false;
    out += c;
  }
  return out;
}

std::string buildLogContent(const html::HtmlNode& node, std::string_view content) {
  std::string log;
  if (!content.empty() && content.size() > kMaxShortContent) {
    log.assign(content.substr(0, kMaxLogContent + 1));
  } else {
    if (content.empty()) {
      log = "Struct: ";
    } else {
      log = "Parent struct for (";
      log.append(content);
      log.append("): ");
    }
    log += renderNode(node, kMaxLogContent - log.size());
  }
  if (log.size() > kMaxLogContent) {
    log.resize(kMaxLogContent);
    log.append(kCutMark);
  }
  return removeDuplicateWhitespaces(log);
}

std::string storedMessage(std::string_view noun, std::string_view id, std::string_view logContent) {
  std::string message = "The ID ";
  message.append(id).append(" for the ").append(noun).append(" '").append(logContent);
  message.append("' is already in use and the content is the same! Will use this ID for the ");
  message.append(noun).append(".");
  return message;
}

std::string conflictMessage(std::string_view noun, std::string_view id, std::string_view logContent,
                            std::string_view newId, std::string_view advice) {
  std::string message = "We want to use the ID ";
  message.append(id).append(" for the ").append(noun).append(" '").append(logContent);
  message.append("', but this ID is already in use! ");
  message.append("This could be a problem if you want to use the ")
      .append(noun)
      .append(" in a translation. ");
  message.append(advice);
  message.append("Will use now use ID: ").append(newId).append(" instead.");
  return message;
}

std::string referenceAdvice(std::string_view noun) {
  std::string advice = "Please change the ";
  advice.append(noun)
      .append(" or add the attribute '")
      .append(util::kReferenceAttribute)
      .append("' to the tag. ");
  return advice;
}

}  // namespace zarn::prepare

// The text step: every visible text of the body goes into the entry's Text
// list and is marked in the page so that generation puts the stored text in
// its place.
#include "libraries/utilities/text/text.h"

#include <vector>

#include "libraries/utilities/log/log.h"
#include "source/template/steps.h"
#include "source/util/id.h"

namespace zarn::prepare {
namespace {

constexpr std::string_view kVorlinHeadAttribute = "data-vorlin-head";
constexpr std::string_view kVorlinDatatable = "vorlin-datatable";
constexpr std::string_view kReplaceSelf = "data-replace-self";
constexpr std::string_view kReplace = "data-replace";
constexpr std::string_view kTranslateAttribute = "translate";
constexpr std::string_view kNoTranslateClass = "notranslate";
constexpr std::string_view kTitleExpression = "path:title";

// HTML elements whose content the parser reads as plain text: a span
// written into them would come back as literal markup.
constexpr html::Tag kPlainTextTags[] = {html::Tag::Textarea, html::Tag::Title,   html::Tag::Xmp,
                                        html::Tag::Iframe,   html::Tag::Noembed, html::Tag::Noframes,
                                        html::Tag::Plaintext};

// SVG and MathML elements whose content the parser reads as HTML. In any
// other foreign element an HTML span would end the foreign content (the
// parser closes the svg or math element before it), so a text there is
// wrapped in an element of the parent's own namespace.
constexpr std::string_view kSvgHtmlParents[] = {"foreignObject", "desc", "title"};
constexpr std::string_view kMathMlHtmlParents[] = {"mi", "mo", "mn", "ms", "mtext"};

// How a text is marked in the page.
struct Marker {
  enum class Kind { Wrapper, ParentDirective } kind;
  std::string_view name;  // of the wrapper element
  html::Tag tag;          // its code, so that the name need not be looked up
  html::Namespace ns;
};

template <class T, std::size_t N>
bool isOneOf(const T& value, const T (&values)[N]) {
  for (const T& candidate : values) {
    if (candidate == value) return true;
  }
  return false;
}

bool isAsciiCaseInsensitiveEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool holdsHtml(const html::HtmlNode& parent) {
  switch (parent.ns()) {
    case html::Namespace::Html:
      return true;
    case html::Namespace::Svg:
      return isOneOf(parent.data(), kSvgHtmlParents);
    case html::Namespace::MathMl: {
      if (isOneOf(parent.data(), kMathMlHtmlParents)) return true;
      const std::string_view encoding = parent.AttributeOr("encoding");
      return parent.data() == "annotation-xml" &&
             (isAsciiCaseInsensitiveEqual(encoding, "text/html") ||
              isAsciiCaseInsensitiveEqual(encoding, "application/xhtml+xml"));
    }
  }
  return true;
}

Marker markerFor(const html::HtmlNode& parent) {
  if (!parent.IsElement()) return {Marker::Kind::Wrapper, "span", html::Tag::Span, html::Namespace::Html};
  if (parent.ns() == html::Namespace::Html && isOneOf(parent.tag(), kPlainTextTags)) {
    return {Marker::Kind::ParentDirective, {}, html::Tag::Unknown, html::Namespace::Html};
  }
  if (holdsHtml(parent)) return {Marker::Kind::Wrapper, "span", html::Tag::Span, html::Namespace::Html};
  if (parent.ns() == html::Namespace::Svg) {
    return {Marker::Kind::Wrapper, "tspan", html::Tag::Unknown, html::Namespace::Svg};
  }
  return {Marker::Kind::Wrapper, "mtext", html::Tag::Mtext, html::Namespace::MathMl};
}

// Puts the text node, holding only its trimmed content, into a wrapper that
// takes its place. White space around the content stays outside, as text
// nodes of its own, so that the spaces between a text and its neighbours
// survive the replacement of the wrapper at generation.
void wrapText(html::HtmlNode& text, std::string_view content, const Marker& marker, std::string_view key,
              std::string_view expression) {
  html::HtmlNode& parent = *text.parent();
  html::Document& document = text.document();
  const std::string_view data = text.data();
  const std::size_t leading = static_cast<std::size_t>(content.data() - data.data());
  const std::size_t trailingStart = leading + content.size();
  html::HtmlNode* before = leading > 0 ? document.CreateText(data.substr(0, leading)) : nullptr;
  html::HtmlNode* after =
      trailingStart < data.size() ? document.CreateText(data.substr(trailingStart)) : nullptr;

  html::HtmlNode* wrapper = document.CreateElement(marker.name, marker.tag, marker.ns);
  wrapper->AppendAttribute(util::kReferenceAttribute, key);
  wrapper->AppendAttribute(kReplaceSelf, expression);
  parent.InsertBefore(wrapper, &text);
  if (before != nullptr) parent.InsertBefore(before, wrapper);
  if (after != nullptr) parent.InsertBefore(after, wrapper->nextSibling());
  parent.RemoveChild(&text);
  if (content.size() != data.size()) text.SetData(content);
  wrapper->AppendChild(&text);
}

void handleTextNode(html::HtmlNode& text, TextStep& step) {
  // A view of the node's text, valid for the document's life.
  const std::string_view content = text::TrimWhiteSpace(text.data());
  if (content.empty()) return;
  html::HtmlNode& parent = *text.parent();
  LazyLogContent logContent(step.logContent);
  logContent.Reset(parent, content);
  if (log::Enabled(log::Level::Info)) log::Info({"Found text node: ", logContent.Get()});
  if (parent.IsElement() && parent.HasAttribute(kVorlinHeadAttribute)) return;
  // The page's title element (the title step marked it, also when it
  // stands in the body) keeps the title's directive.
  if (parent.IsElement() && parent.AttributeOr(kReplace) == kTitleExpression) return;

  std::string key;
  if (auto built = util::BuildTextKey(content); built && !built->empty()) {
    key = std::move(*built);
    log::Info({"Create text key: ", key});
  } else {
    key = util::NewInternalId();
    if (log::Enabled(log::Level::Warn)) {
      log::Warn({"Could not build text key for: '", logContent.Get(), "', using ID: ", key, " instead."});
    }
  }

  const Lookup found =
      lookUp(step.index, key, [&](const types::TextRecord& record) { return record.Text == content; });
  if (found == Lookup::Stored) {
    if (log::Enabled(log::Level::Info)) logStored("text", key, logContent.Get());
  } else if (found == Lookup::Conflict) {
    std::string id = util::NewInternalId();
    if (log::Enabled(log::Level::Warn)) logConflict("text", key, logContent.Get(), id, Advice::ChangeText);
    key = std::move(id);
  }

  logContent.Freeze(found != Lookup::Stored && log::Enabled(log::Level::Info));
  std::string& expression = step.expression;
  expression.assign("path:text.").append(key).append(".text");
  const Marker marker = markerFor(parent);
  if (marker.kind == Marker::Kind::ParentDirective) {
    parent.RemoveAttributes(kReplace);
    parent.AppendAttribute(kReplace, expression);
  } else {
    wrapText(text, content, marker, key, expression);
  }

  if (found != Lookup::Stored) {
    if (log::Enabled(log::Level::Info)) log::Info({"Added text: ", key, " (", logContent.Get(), ") to storage"});
    step.entry.Text.push_back({std::string(content), std::move(key)});
    step.index.Added();
  }
}

bool isElementNamed(const html::HtmlNode* node, std::string_view name) {
  return node != nullptr && node->IsElement() && node->data() == name;
}

bool isAsciiWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool hasClass(const html::HtmlNode& element, std::string_view name) {
  const std::string_view classes = element.AttributeOr("class");
  // Most class lists do not hold the name at all.
  if (classes.find(name) == std::string_view::npos) return false;
  std::size_t at = 0;
  while (at < classes.size()) {
    while (at < classes.size() && isAsciiWhiteSpace(classes[at])) ++at;
    const std::size_t start = at;
    while (at < classes.size() && !isAsciiWhiteSpace(classes[at])) ++at;
    if (classes.substr(start, at - start) == name) return true;
  }
  return false;
}

// Whether the texts inside an element are offered for translation: as its
// translate attribute says ("yes" or empty, "no"; other values say
// nothing), else not when it has the class notranslate, else as for its
// parent.
bool translatesInside(const html::HtmlNode& element, bool parentTranslates) {
  if (const auto translate = element.AttributeValue(kTranslateAttribute)) {
    if (translate->empty() || isAsciiCaseInsensitiveEqual(*translate, "yes")) return true;
    if (isAsciiCaseInsensitiveEqual(*translate, "no")) return false;
  }
  if (hasClass(element, kNoTranslateClass)) return false;
  return parentTranslates;
}

// What the body and its ancestors (the html element) say.
bool translatesInsideBody(const html::HtmlNode& body) {
  std::vector<const html::HtmlNode*> path;
  for (const html::HtmlNode* node = &body; node != nullptr && node->IsElement(); node = node->parent()) {
    path.push_back(node);
  }
  bool translates = true;
  for (auto it = path.rbegin(); it != path.rend(); ++it) translates = translatesInside(**it, translates);
  return translates;
}

// `translates` tells whether the node's parent offers its texts for
// translation; `inside` whether the node, when an element, does.
void checkNodes(html::HtmlNode& node, bool translates, bool inside, TextStep& step) {
  const html::HtmlNode* parent = node.parent();
  if (isElementNamed(parent, "script") || isElementNamed(parent, "style")) return;
  if (node.IsText()) {
    if (translates) handleTextNode(node, step);
  } else if (inside && isElementNamed(&node, kVorlinDatatable)) {
    checkVorlinDatatableHead(node, step);
  }
}

// Depth first in document order, without recursion. Each node's next
// sibling is taken before the node is checked, so what the check inserts
// around a text (its wrapper, the white space split off) is not visited, and
// a wrapped text has no children to descend into.
void runNodes(html::HtmlNode& root, bool translates, TextStep& step) {
  struct Resume {
    html::HtmlNode* next;  // next sibling of an ancestor below root
    bool translates;       // what that sibling's parent says
  };
  std::vector<Resume> resume;
  html::HtmlNode* node = root.firstChild();
  while (node != nullptr) {
    html::HtmlNode* next = node->nextSibling();
    const bool inside = node->IsElement() ? translatesInside(*node, translates) : translates;
    checkNodes(*node, translates, inside, step);
    if (node->firstChild() != nullptr) {
      resume.push_back({next, translates});
      translates = inside;
      node = node->firstChild();
      continue;
    }
    node = next;
    while (node == nullptr && !resume.empty()) {
      node = resume.back().next;
      translates = resume.back().translates;
      resume.pop_back();
    }
  }
}

}  // namespace

void prepareTextNodes(html::HtmlNode& document, types::PageData& entry) {
  html::HtmlNode* body = html::FindFirstElement(&document, html::Tag::Body);
  if (body == nullptr) return;
  TextStep step{entry, RecordIndex<types::TextRecord>(entry.Text), {}, {}};
  runNodes(*body, translatesInsideBody(*body), step);
}

}  // namespace zarn::prepare

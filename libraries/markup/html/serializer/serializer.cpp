#include "libraries/markup/html/serializer/serializer.h"

#include <array>
#include <string_view>

namespace zarn::html {
namespace {

constexpr Tag kVoidTags[] = {Tag::Area, Tag::Base,  Tag::Br,     Tag::Col,    Tag::Embed,
                             Tag::Hr,   Tag::Img,   Tag::Input,  Tag::Keygen, Tag::Link,
                             Tag::Meta, Tag::Param, Tag::Source, Tag::Track,  Tag::Wbr};

// Elements whose text children are written as they are. noscript is not
// among them: pages are parsed with scripting disabled, so its content is
// markup and its text is escaped like any other.
constexpr Tag kRawTextTags[] = {Tag::Script,  Tag::Style,    Tag::Xmp,      Tag::Iframe,
                                Tag::Noembed, Tag::Noframes, Tag::Plaintext};

// The parser drops one line feed right after the start tag of these, so a
// text child starting with a line feed needs an extra one to survive.
constexpr Tag kLeadingNewlineTags[] = {Tag::Pre, Tag::Listing, Tag::Textarea};

template <std::size_t N>
bool isHtmlOneOf(const HtmlNode& node, const Tag (&tags)[N]) {
  if (!node.IsElement() || node.ns() != Namespace::Html) return false;
  for (Tag tag : tags) {
    if (node.tag() == tag) return true;
  }
  return false;
}

bool isVoid(const HtmlNode& node) { return isHtmlOneOf(node, kVoidTags); }

// The escape of each byte that needs one; empty for the others.
constexpr std::array<std::string_view, 256> kEscapes = [] {
  std::array<std::string_view, 256> table{};
  table['&'] = "&amp;";
  table['\''] = "&#39;";
  table['<'] = "&lt;";
  table['>'] = "&gt;";
  table['"'] = "&#34;";
  table['\r'] = "&#13;";
  return table;
}();

void appendEscaped(std::string_view text, std::string& out) {
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view escape = kEscapes[static_cast<unsigned char>(text[i])];
    if (escape.empty()) continue;
    out.append(text.data() + runStart, i - runStart);
    out.append(escape);
    runStart = i + 1;
  }
  out.append(text.data() + runStart, text.size() - runStart);
}

// A doctype identifier in double quotes, or in single quotes when it holds a
// double quote (the parser only gives such a value from a single-quoted one).
void appendQuotedIdentifier(std::string_view value, std::string& out) {
  const char quote = value.find('"') == std::string_view::npos ? '"' : '\'';
  out += quote;
  out.append(value);
  out += quote;
}

void appendDoctype(const HtmlNode& node, std::string& out) {
  out.append("<!DOCTYPE ");
  out.append(node.data());
  const Attribute* publicId = node.FindAttribute("public");
  const Attribute* systemId = node.FindAttribute("system");
  if (publicId != nullptr) {
    out.append(" PUBLIC ");
    appendQuotedIdentifier(publicId->value, out);
    if (systemId != nullptr) {
      out += ' ';
      appendQuotedIdentifier(systemId->value, out);
    }
  } else if (systemId != nullptr) {
    out.append(" SYSTEM ");
    appendQuotedIdentifier(systemId->value, out);
  }
  out += '>';
}

void appendAttributeName(const Attribute& attribute, std::string& out) {
  // The namespace declaration "xmlns" itself lives in the xmlns namespace
  // under the local name "xmlns" and is written without a prefix.
  if (attribute.ns != AttributeNamespace::None &&
      !(attribute.ns == AttributeNamespace::Xmlns && attribute.key == "xmlns")) {
    out.append(AttributeNamespacePrefix(attribute.ns));
    out += ':';
  }
  out.append(attribute.key);
}

void appendStartTag(const HtmlNode& element, std::string& out) {
  out += '<';
  out.append(element.data());
  for (const Attribute& attribute : element.attributes()) {
    out += ' ';
    appendAttributeName(attribute, out);
    out.append("=\"");
    appendEscaped(attribute.value, out);
    out += '"';
  }
  if (isVoid(element)) {
    out.append("/>");
    return;
  }
  out += '>';
  const HtmlNode* first = element.firstChild();
  if (first != nullptr && first->IsText() && first->data().starts_with('\n') &&
      isHtmlOneOf(element, kLeadingNewlineTags)) {
    out += '\n';
  }
}

void appendText(const HtmlNode& text, std::string& out) {
  const HtmlNode* parent = text.parent();
  if (parent != nullptr && isHtmlOneOf(*parent, kRawTextTags)) {
    out.append(text.data());
  } else {
    appendEscaped(text.data(), out);
  }
}

// Writes what comes before the children of `node`; returns whether its
// children are to be written.
bool open(const HtmlNode& node, std::string& out) {
  switch (node.kind()) {
    case NodeKind::Element:
      appendStartTag(node, out);
      // A void element cannot hold children in HTML; any that were put
      // there are not written.
      return !isVoid(node);
    case NodeKind::Document:
      return true;
    case NodeKind::Text:
      appendText(node, out);
      return false;
    case NodeKind::Comment:
      out.append("<!--");
      out.append(node.data());
      out.append("-->");
      return false;
    case NodeKind::Doctype:
      appendDoctype(node, out);
      return false;
    case NodeKind::Raw:
      out.append(node.data());
      return false;
    case NodeKind::Error:
      return false;
  }
  return false;
}

void close(const HtmlNode& node, std::string& out) {
  if (!node.IsElement() || isVoid(node)) return;
  out.append("</");
  out.append(node.data());
  out += '>';
}

// Writes `top` and its subtree (or only its children), walking the tree by
// its links so that depth costs no stack.
void render(const HtmlNode& top, bool withTop, std::string& out) {
  const HtmlNode* node = &top;
  bool descend = withTop ? open(top, out) : top.kind() == NodeKind::Document || top.IsElement();
  while (true) {
    if (descend && node->firstChild() != nullptr) {
      node = node->firstChild();
      descend = open(*node, out);
      continue;
    }
    // `node` is finished: close it and the ancestors it was the last child of.
    while (true) {
      if (node == &top) {
        if (withTop) close(top, out);
        return;
      }
      close(*node, out);
      if (node->nextSibling() != nullptr) {
        node = node->nextSibling();
        descend = open(*node, out);
        break;
      }
      node = node->parent();
    }
  }
}

}  // namespace

void Render(const HtmlNode& node, std::string& out) { render(node, true, out); }

std::string Render(const HtmlNode& node) {
  std::string out;
  Render(node, out);
  return out;
}

void RenderChildren(const HtmlNode& node, std::string& out) { render(node, false, out); }

}  // namespace zarn::html

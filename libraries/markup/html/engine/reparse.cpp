#include "libraries/markup/html/engine/reparse.h"

#include <initializer_list>

#include "libraries/markup/html/parser/tree-builder.h"

namespace zarn::engine::reparse {
namespace {

using html::HtmlNode;
using html::Tag;

bool oneOf(Tag tag, std::initializer_list<Tag> tags) {
  for (Tag candidate : tags) {
    if (candidate == tag) return true;
  }
  return false;
}

bool isHeading(Tag tag) { return oneOf(tag, {Tag::H1, Tag::H2, Tag::H3, Tag::H4, Tag::H5, Tag::H6}); }

// The parser drops a NUL in text and replaces it in attribute values.
bool hasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Elements whose text children the tree builder moves elsewhere (into body,
// in front of a table) or that hold no text: a text put there by a
// directive would not come back as their child.
bool refusesText(Tag tag) {
  return oneOf(tag, {Tag::Html, Tag::Head, Tag::Table, Tag::Tbody, Tag::Thead, Tag::Tfoot, Tag::Tr,
                     Tag::Colgroup, Tag::Frameset, Tag::Select, Tag::Template, Tag::Plaintext,
                     Tag::Area, Tag::Base, Tag::Br, Tag::Col, Tag::Embed, Tag::Hr, Tag::Img, Tag::Input,
                     Tag::Keygen, Tag::Link, Tag::Meta, Tag::Param, Tag::Source, Tag::Track, Tag::Wbr});
}

// Elements whose text is written as it is: an end tag, a comment opening
// (which changes how a script's end tag is found) or a carriage return (which
// the parser turns into a line feed) in it would read back differently.
bool isRawText(Tag tag) {
  return oneOf(tag, {Tag::Script, Tag::Style, Tag::Xmp, Tag::Iframe, Tag::Noembed, Tag::Noframes});
}

// Elements whose start tags the tree builder handles by looking at the
// current node, so that a child moved up into them may close them.
bool isContextParent(Tag tag) {
  return isHeading(tag) ||
         oneOf(tag, {Tag::Html, Tag::Head, Tag::Table, Tag::Tbody, Tag::Thead, Tag::Tfoot, Tag::Tr,
                     Tag::Colgroup, Tag::Select, Tag::Optgroup, Tag::Option, Tag::Datalist, Tag::Ruby,
                     Tag::Rb, Tag::Rp, Tag::Rt, Tag::Rtc, Tag::Frameset, Tag::Template});
}

// Ruby parts close the elements that end implicitly (p, li, dd, dt) when
// they are the current node.
bool isRubyPart(Tag tag) { return oneOf(tag, {Tag::Rb, Tag::Rp, Tag::Rt, Tag::Rtc}); }

// Start tags that close or skip elements depending on what is open around
// them: moved up next to other content they may parse otherwise.
bool closesAround(Tag tag) {
  return isRubyPart(tag) || isHeading(tag) ||
         oneOf(tag, {Tag::Option, Tag::Optgroup, Tag::Hr, Tag::Select, Tag::Selectedcontent, Tag::Li, Tag::Dd,
                     Tag::Dt, Tag::Input, Tag::Textarea, Tag::Keygen, Tag::Button});
}

// Inside a select the tree builder follows rules of its own.
bool insideSelect(const HtmlNode& node) {
  for (const HtmlNode* up = node.parent(); up != nullptr; up = up->parent()) {
    if (up->IsHtml(Tag::Select)) return true;
  }
  return false;
}

bool isStructural(const HtmlNode& element) {
  return element.ns() == html::Namespace::Html &&
         oneOf(element.tag(), {Tag::Html, Tag::Head, Tag::Body, Tag::Frameset, Tag::Selectedcontent});
}

// What the tokenizer keeps of an attribute name as it is: no upper-case
// letters (it lowers them), no white space or characters that end a name
// or are taken for a value.
bool isPlainAttributeName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if ((c >= 'A' && c <= 'Z') || c == '\0') return false;
    switch (c) {
      case '\t':
      case '\n':
      case '\f':
      case '\r':
      case ' ':
      case '/':
      case '=':
      case '>':
      case '"':
      case '\'':
      case '<':
        return false;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

bool TextStays(const HtmlNode* parent, std::string_view text) {
  if (parent == nullptr || !parent->IsElement() || hasNul(text)) return false;
  // Text in foreign content is inserted where it stands and escaped when
  // written.
  if (parent->ns() != html::Namespace::Html) return true;
  const Tag tag = parent->tag();
  if (refusesText(tag)) return false;
  // The serialiser doubles a line feed at the start of these only when the
  // first child begins with it, so an empty first text keeps a parse from
  // dropping one that the settled tree keeps.
  if (text.empty() && oneOf(tag, {Tag::Pre, Tag::Listing, Tag::Textarea})) return false;
  // Inside head, noscript holds only elements; text ends it.
  if (tag == Tag::Noscript && parent->parent() != nullptr && parent->parent()->IsHtml(Tag::Head)) return false;
  if (isRawText(tag)) {
    return text.find("</") == std::string_view::npos && text.find("<!--") == std::string_view::npos &&
           text.find('\r') == std::string_view::npos;
  }
  return true;
}

bool AttributeStays(const HtmlNode& element, std::string_view name, std::string_view value) {
  // Attributes of foreign elements have their names adjusted on parsing.
  return element.ns() == html::Namespace::Html && isPlainAttributeName(name) && !hasNul(value);
}

bool RemovalStays(const HtmlNode& element) { return !isStructural(element); }

bool CopiesStay(const HtmlNode& element) { return !isStructural(element); }

bool UnwrapStays(const HtmlNode& element) {
  const HtmlNode* parent = element.parent();
  // A special element is a boundary for the tree builder's look-ups; the
  // ruby parts and options close their like.
  if (parent == nullptr || !parent->IsElement() || parent->ns() != html::Namespace::Html ||
      element.ns() != html::Namespace::Html || html::IsSpecialHtml(element.tag()) ||
      isRubyPart(element.tag()) || oneOf(element.tag(), {Tag::Option, Tag::Optgroup, Tag::Selectedcontent}) ||
      isContextParent(parent->tag()) || insideSelect(element)) {
    return false;
  }
  for (const HtmlNode* child = element.firstChild(); child != nullptr; child = child->nextSibling()) {
    if (child->IsText() && !TextStays(parent, child->data())) return false;
    if (child->IsElement() && child->ns() == html::Namespace::Html && closesAround(child->tag())) return false;
  }
  return true;
}

}  // namespace zarn::engine::reparse

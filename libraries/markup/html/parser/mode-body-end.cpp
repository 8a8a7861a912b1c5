// The "in body" insertion mode: end tags.
#include "libraries/markup/html/parser/tree-builder.h"

namespace zarn::html {
namespace {

// Closes elements in answer to end tags found in body content. inBodyEndTag picks a rule by tag;
// the usual rule checks that a matching element is in scope, generates implied end tags and pops
// open_ through that element, and ignores the token if there is no match. A false result asks for
// the token to be handled again, as the html end tag does after setting mode_. Tags without a rule
// of their own go to inBodyAnyOtherEndTag, which searches the stack by name.
bool sameTagName(const HtmlNode* node, const Token& token) {
  if (node->ns() != Namespace::Html) return false;
  if (token.tag != Tag::Unknown) return node->tag() == token.tag;
  return node->tag() == Tag::Unknown && node->data() == token.name;
}

}  // namespace

void TreeBuilder::inBodyAnyOtherEndTag(const Token& token) {
  // The search runs from the innermost element outwards and gives up at a special element. With
  // span, div open, an end tag for span meets the div first and is ignored.
  for (std::size_t i = open_.size(); i-- > 0;) {
    HtmlNode* node = open_[i];
    if (sameTagName(node, token)) {
      // The tag itself is excepted so that this step leaves the matched node for popUntilNode.
      generateImpliedEndTags(token.tag);
      popUntilNode(node);
      return;
    }
    if (IsSpecial(node)) return;
  }
}

bool TreeBuilder::inBodyEndTag(Token& token) {
  switch (token.tag) {
    case Tag::Template:
      return inHeadMode(token);
    case Tag::Body:
      if (!inScope(Tag::Body)) return true;
      mode_ = InsertionMode::AfterBody;
      return true;
    case Tag::Html:
      if (!inScope(Tag::Body)) return true;
      mode_ = InsertionMode::AfterBody;
      // The html end tag first acts as a body end tag, then goes round again under the after body
      // mode.
      return false;
    case Tag::Address:
    case Tag::Article:
    case Tag::Aside:
    case Tag::Blockquote:
    case Tag::Button:
    case Tag::Center:
    case Tag::Details:
    case Tag::Dialog:
    case Tag::Dir:
    case Tag::Div:
    case Tag::Dl:
    case Tag::Fieldset:
    case Tag::Figcaption:
    case Tag::Figure:
    case Tag::Footer:
    case Tag::Header:
    case Tag::Hgroup:
    case Tag::Listing:
    case Tag::Main:
    case Tag::Menu:
    case Tag::Nav:
    case Tag::Ol:
    case Tag::Pre:
    case Tag::Search:
    case Tag::Section:
    case Tag::Summary:
    case Tag::Ul:
      if (!inScope(token.tag)) return true;
      generateImpliedEndTags();
      popUntil(token.tag);
      return true;
    case Tag::Select:
      if (!inScope(Tag::Select)) return true;
      popUntil(Tag::Select);
      return true;
    case Tag::Form:
      if (!hasOnStack(Tag::Template)) {
        const HtmlNode* node = form_;
        // The pointer is cleared before the scope test, so even an end tag that closes nothing
        // lets a later form start tag through.
        form_ = nullptr;
        if (node == nullptr || !inScopeNode(node)) return true;
        generateImpliedEndTags();
        // Just the form leaves the stack. With form, div open, the div stays open after the form's
        // end tag.
        removeFromStack(node);
        return true;
      }
      if (!inScope(Tag::Form)) return true;
      generateImpliedEndTags();
      popUntil(Tag::Form);
      return true;
    case Tag::P:
      // An end tag without an open p still yields an empty paragraph: one is inserted here and
      // closed at once.
      if (!inScope(Tag::P, Scope::Button)) insertHtmlElement(Tag::P);
      closePElement();
      return true;
    case Tag::Li:
      if (!inScope(Tag::Li, Scope::ListItem)) return true;
      generateImpliedEndTags(Tag::Li);
      popUntil(Tag::Li);
      return true;
    case Tag::Dd:
    case Tag::Dt:
      if (!inScope(token.tag)) return true;
      generateImpliedEndTags(token.tag);
      popUntil(token.tag);
      return true;
    case Tag::H1:
    case Tag::H2:
    case Tag::H3:
    case Tag::H4:
    case Tag::H5:
    case Tag::H6:
      // The heading level need not match: an h3 end tag closes an open h2. The loop below pops
      // through the nearest heading, and its range test relies on H1 to H6 being consecutive in
      // Tag.
      if (!headingInScope()) return true;
      generateImpliedEndTags();
      while (!open_.empty()) {
        const HtmlNode* node = open_.back();
        const bool heading =
            node->ns() == Namespace::Html && node->tag() >= Tag::H1 && node->tag() <= Tag::H6;
        pop();
        if (heading) break;
      }
      return true;
    case Tag::A:
    case Tag::B:
    case Tag::Big:
    case Tag::Code:
    case Tag::Em:
    case Tag::Font:
    case Tag::I:
    case Tag::Nobr:
    case Tag::S:
    case Tag::Small:
    case Tag::Strike:
    case Tag::Strong:
    case Tag::Tt:
    case Tag::U:
      // A false result means the adoption agency left the token to the plain stack search.
      if (!adoptionAgency(token)) inBodyAnyOtherEndTag(token);
      return true;
    case Tag::Applet:
    case Tag::Marquee:
    case Tag::Object:
      if (!inScope(token.tag)) return true;
      generateImpliedEndTags();
      popUntil(token.tag);
      // This drops the formatting entries added since the marker that the start tag of these
      // elements pushed.
      clearFormattingToLastMarker();
      return true;
    case Tag::Br: {
      // A br end tag is treated as a start tag, built afresh so that it carries no attributes from
      // the end tag.
      Token start = MakeTagToken(TokenType::StartTag, Tag::Br);
      return inBodyStartTag(start);
    }
    default:
      inBodyAnyOtherEndTag(token);
      return true;
  }
}

}  // namespace zarn::html

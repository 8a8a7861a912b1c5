// The "in body" insertion mode: characters, start tags and the end of file.
#include "libraries/markup/html/parser/tree-builder.h"

namespace zarn::html {
namespace {

// Handles tokens met in body content, where most of a page's elements are created. inBodyMode
// splits by token type, and start tags go through inBodyStartTag, with less common ones passed on
// to inBodyStartTagRare. A typical rule closes what the new tag can't sit in, calls
// reconstructFormatting where the content should keep its bold or italic wrappers, and then
// inserts the element. The order matters because insertion uses the current top of open_. Handlers
// return true when the token is used up and false when it must be handled again, and many clear
// framesetOk_, after which a frameset tag is ignored.
bool isHeading(Tag tag) { return tag >= Tag::H1 && tag <= Tag::H6; }

// The first type attribute settles the result. Adding 32 lowers an ASCII capital, so "HIDDEN"
// matches, while "hidden" with a trailing space has 7 characters and does not.
bool isHiddenInput(const Token& token) {
  for (const LexAttribute& attribute : token.attributes) {
    if (attribute.name != "type") continue;
    std::string_view value = attribute.value;
    if (value.size() != 6) return false;
    constexpr std::string_view kHidden = "hidden";
    for (std::size_t i = 0; i < 6; ++i) {
      char c = value[i] >= 'A' && value[i] <= 'Z' ? static_cast<char>(value[i] + 32) : value[i];
      if (c != kHidden[i]) return false;
    }
    return true;
  }
  return false;
}

}  // namespace

bool TreeBuilder::inBodyMode(Token& token) {
  switch (token.type) {
    case TokenType::Character:
      inBodyCharacters(token);
      return true;
    case TokenType::Comment:
      insertComment(token);
      return true;
    case TokenType::Doctype:
      return true;
    case TokenType::StartTag:
      return inBodyStartTag(token);
    case TokenType::EndTag:
      return inBodyEndTag(token);
    case TokenType::EndOfFile:
      return inBodyEndOfFile(token);
  }
  return true;
}

void TreeBuilder::inBodyCharacters(Token& token) {
  // Null characters are dropped before they can reopen formatting elements or clear framesetOk_.
  if (token.chars == CharClass::Null) return;
  reconstructFormatting();
  insertCharacters(token.data);
  // Whitespace leaves the flag alone, so blank text in the body does not rule out a later
  // frameset.
  if (token.chars == CharClass::Other) framesetOk_ = false;
}

bool TreeBuilder::inBodyEndOfFile(Token& token) {
  // Input that ends inside a template needs that template closed first, which the template mode
  // takes care of.
  if (!templateModes_.empty()) return inTemplateMode(token);
  return true;
}

bool TreeBuilder::inBodyStartTag(Token& token) {
  switch (token.tag) {
    case Tag::Html:
      // Inside a template the root's attributes must not change, so the tag is ignored there.
      if (hasOnStack(Tag::Template) || open_.empty()) return true;
      addMissingAttributes(open_.front(), token);
      return true;
    case Tag::Base:
    case Tag::Basefont:
    case Tag::Bgsound:
    case Tag::Link:
    case Tag::Meta:
    case Tag::Noframes:
    case Tag::Script:
    case Tag::Style:
    case Tag::Template:
    case Tag::Title:
      return inHeadMode(token);
    case Tag::Body:
      // The body is expected at index 1, right above html. If something else is there, no element
      // can take the attributes.
      if (open_.size() < 2 || !open_[1]->IsHtml(Tag::Body) || hasOnStack(Tag::Template)) return true;
      framesetOk_ = false;
      addMissingAttributes(open_[1], token);
      return true;
    case Tag::Frameset: {
      // A frameset may replace the body as long as nothing has cleared framesetOk_.
      if (open_.size() < 2 || !open_[1]->IsHtml(Tag::Body) || !framesetOk_) return true;
      // The body is detached while open_[1] still refers to it. The pops that follow leave html
      // alone on the stack, so the frameset becomes its child.
      open_[1]->Detach();
      while (open_.size() > 1) pop();
      insertHtmlElement(token);
      mode_ = InsertionMode::InFrameset;
      return true;
    }
    case Tag::Address:
    case Tag::Article:
    case Tag::Aside:
    case Tag::Blockquote:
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
    case Tag::Main:
    case Tag::Menu:
    case Tag::Nav:
    case Tag::Ol:
    case Tag::P:
    case Tag::Search:
    case Tag::Section:
    case Tag::Summary:
    case Tag::Ul:
      // An open p ends here, since these blocks can't be inside a paragraph. Button scope keeps a
      // p outside an enclosing button from being closed.
      if (inScope(Tag::P, Scope::Button)) closePElement();
      insertHtmlElement(token);
      return true;
    case Tag::H1:
    case Tag::H2:
    case Tag::H3:
    case Tag::H4:
    case Tag::H5:
    case Tag::H6:
      if (inScope(Tag::P, Scope::Button)) closePElement();
      // Headings don't nest: an h2 start tag directly inside an open h1 closes the h1 first. A
      // heading further down the stack is left open.
      if (currentNode()->ns() == Namespace::Html && isHeading(currentNode()->tag())) pop();
      insertHtmlElement(token);
      return true;
    case Tag::Pre:
    case Tag::Listing:
      if (inScope(Tag::P, Scope::Button)) closePElement();
      insertHtmlElement(token);
      // A newline directly after the start tag is not part of the content.
      skipNewline_ = true;
      framesetOk_ = false;
      return true;
    case Tag::Form: {
      const bool inTemplate = hasOnStack(Tag::Template);
      // Forms don't nest, so a second form tag is ignored while form_ is set. Inside a template
      // the check is skipped and form_ is left untouched.
      if (form_ != nullptr && !inTemplate) return true;
      if (inScope(Tag::P, Scope::Button)) closePElement();
      HtmlNode* form = insertHtmlElement(token);
      if (!inTemplate) form_ = form;
      return true;
    }
    case Tag::Li:
    case Tag::Dd:
    case Tag::Dt: {
      framesetOk_ = false;
      // Looks outwards for an item that the new one ends. With li, ul open, a new li meets the ul,
      // which is special, and stops, so the outer li stays open and a nested list works. Address,
      // div and p are special too but are passed over.
      for (std::size_t i = open_.size(); i-- > 0;) {
        const HtmlNode* node = open_[i];
        const bool match =
            token.tag == Tag::Li ? node->IsHtml(Tag::Li) : node->IsHtml(Tag::Dd) || node->IsHtml(Tag::Dt);
        if (match) {
          // The tag comes from the element found, not from the token, because a dt can end a dd
          // and the other way round.
          const Tag tag = node->tag();
          generateImpliedEndTags(tag);
          popUntil(tag);
          break;
        }
        if (IsSpecial(node) && !node->IsHtml(Tag::Address) && !node->IsHtml(Tag::Div) &&
            !node->IsHtml(Tag::P)) {
          break;
        }
      }
      if (inScope(Tag::P, Scope::Button)) closePElement();
      insertHtmlElement(token);
      return true;
    }
    case Tag::Plaintext:
      if (inScope(Tag::P, Scope::Button)) closePElement();
      insertHtmlElement(token);
      // The lexer has to switch right after this tag, since the rest of the input is then read as
      // text.
      lexer_.SetState(LexerState::PlainText);
      return true;
    case Tag::Button:
      // Buttons don't nest: one in scope is closed along with everything opened inside it.
      if (inScope(Tag::Button)) {
        generateImpliedEndTags();
        popUntil(Tag::Button);
      }
      reconstructFormatting();
      insertHtmlElement(token);
      framesetOk_ = false;
      return true;
    case Tag::A:
      // Links don't nest, so an earlier a since the last marker is closed as if its end tag had
      // been seen.
      if (HtmlNode* existing = formattingAfterLastMarker(Tag::A)) {
        Token end = MakeTagToken(TokenType::EndTag, Tag::A);
        if (!adoptionAgency(end)) inBodyAnyOtherEndTag(end);
        // The adoption agency may leave the old element in either list. Without these removals,
        // reconstructFormatting could open the old link again around the new one.
        removeFromFormatting(existing);
        removeFromStack(existing);
      }
      reconstructFormatting();
      pushFormatting(insertHtmlElement(token));
      return true;
    case Tag::B:
    case Tag::Big:
    case Tag::Code:
    case Tag::Em:
    case Tag::Font:
    case Tag::I:
    case Tag::S:
    case Tag::Small:
    case Tag::Strike:
    case Tag::Strong:
    case Tag::Tt:
    case Tag::U:
      // Formatting elements that were closed early are reopened first, so the new one nests inside
      // them. Listing the new element lets it be reopened later in the same way.
      reconstructFormatting();
      pushFormatting(insertHtmlElement(token));
      return true;
    case Tag::Nobr:
      reconstructFormatting();
      if (inScope(Tag::Nobr)) {
        Token end = MakeTagToken(TokenType::EndTag, Tag::Nobr);
        if (!adoptionAgency(end)) inBodyAnyOtherEndTag(end);
        // Closing the old nobr may have closed other formatting elements as well, so they are
        // reopened a second time before the new one goes in.
        reconstructFormatting();
      }
      pushFormatting(insertHtmlElement(token));
      return true;
    case Tag::Applet:
    case Tag::Marquee:
    case Tag::Object:
      reconstructFormatting();
      insertHtmlElement(token);
      // The marker keeps formatting from outside from being reopened within this element. The
      // matching end tag clears back to it.
      pushFormattingMarker();
      framesetOk_ = false;
      return true;
    case Tag::Table:
      // In quirks mode a table may sit inside an open p, so the paragraph is left open.
      if (quirks_ != QuirksMode::Quirks && inScope(Tag::P, Scope::Button)) closePElement();
      insertHtmlElement(token);
      framesetOk_ = false;
      mode_ = InsertionMode::InTable;
      return true;
    case Tag::Area:
    case Tag::Br:
    case Tag::Embed:
    case Tag::Img:
    case Tag::Keygen:
    case Tag::Wbr:
      reconstructFormatting();
      insertHtmlElement(token);
      // These elements have no content, so they leave the stack at once and later nodes become
      // siblings.
      pop();
      framesetOk_ = false;
      return true;
    default:
      return inBodyStartTagRare(token);
  }
}

bool TreeBuilder::inBodyStartTagRare(Token& token) {
  switch (token.tag) {
    case Tag::Input:
      // With a select as the context element there is no select on the stack to close, so the
      // input is dropped.
      if (context_ != nullptr && context_->IsHtml(Tag::Select)) return true;
      // An input can't be inside a select: the open select is closed and the input is placed after
      // it.
      if (inScope(Tag::Select)) popUntil(Tag::Select);
      reconstructFormatting();
      insertHtmlElement(token);
      pop();
      // A hidden input shows nothing, so it does not stand in the way of a later frameset.
      if (!isHiddenInput(token)) framesetOk_ = false;
      return true;
    case Tag::Param:
    case Tag::Source:
    case Tag::Track:
      insertHtmlElement(token);
      pop();
      return true;
    case Tag::Hr:
      if (inScope(Tag::P, Scope::Button)) closePElement();
      // Implied end tags close an open option or optgroup, so the hr becomes a direct child of the
      // select or of what else remains open there.
      if (inScope(Tag::Select)) generateImpliedEndTags();
      insertHtmlElement(token);
      pop();
      framesetOk_ = false;
      return true;
    case Tag::Image:
      // The token is rewritten in place and false returned, so the next pass takes the img rule.
      // Both the tag and the name must change, since createElement passes both on.
      token.tag = Tag::Img;
      token.name = "img";
      return false;
    case Tag::Textarea:
      insertHtmlElement(token);
      skipNewline_ = true;
      // Character references still count in a textarea but tags do not, hence this lexer state and
      // the switch to the text mode.
      lexer_.SetState(LexerState::RcData);
      switchToText();
      framesetOk_ = false;
      return true;
    case Tag::Xmp:
      if (inScope(Tag::P, Scope::Button)) closePElement();
      reconstructFormatting();
      framesetOk_ = false;
      parseGenericText(token, LexerState::RawText);
      return true;
    case Tag::Iframe:
      framesetOk_ = false;
      parseGenericText(token, LexerState::RawText);
      return true;
    case Tag::Noembed:
      parseGenericText(token, LexerState::RawText);
      return true;
    case Tag::Select:
      if (context_ != nullptr && context_->IsHtml(Tag::Select)) return true;
      // A select start tag inside an open select acts as its end tag: the open one closes and no
      // new one is made.
      if (inScope(Tag::Select)) {
        popUntil(Tag::Select);
        return true;
      }
      reconstructFormatting();
      insertHtmlElement(token);
      framesetOk_ = false;
      return true;
    case Tag::Option:
      if (inScope(Tag::Select)) {
        // An open option is closed, but the optgroup is excepted so that the new option stays in
        // its group.
        generateImpliedEndTags(Tag::Optgroup);
      } else if (currentNode()->IsHtml(Tag::Option)) {
        pop();
      }
      reconstructFormatting();
      insertHtmlElement(token);
      return true;
    case Tag::Optgroup:
      if (inScope(Tag::Select)) {
        // There is no exception here, so an open option and its optgroup both close and groups end
        // up side by side.
        generateImpliedEndTags();
      } else if (currentNode()->IsHtml(Tag::Option)) {
        pop();
      }
      reconstructFormatting();
      insertHtmlElement(token);
      return true;
    case Tag::Rb:
    case Tag::Rtc:
      if (inScope(Tag::Ruby)) generateImpliedEndTags();
      insertHtmlElement(token);
      return true;
    case Tag::Rp:
    case Tag::Rt:
      // An open rtc is kept, because rt and rp may be its children. The rb and rtc rule above has
      // no such exception.
      if (inScope(Tag::Ruby)) generateImpliedEndTags(Tag::Rtc);
      insertHtmlElement(token);
      return true;
    case Tag::Math:
    case Tag::Svg: {
      reconstructFormatting();
      insertForeignElement(token, token.tag == Tag::Math ? Namespace::MathMl : Namespace::Svg);
      // The self-closing slash counts for svg and math, unlike for the HTML elements above, so
      // such an element is closed at once.
      if (token.selfClosing) pop();
      return true;
    }
    case Tag::Caption:
    case Tag::Col:
    case Tag::Colgroup:
    case Tag::Frame:
    case Tag::Head:
    case Tag::Tbody:
    case Tag::Td:
    case Tag::Tfoot:
    case Tag::Th:
    case Tag::Thead:
    case Tag::Tr:
      // These tags have meaning in table, frameset or head modes. In body content the tag is
      // dropped and what follows it is still processed.
      return true;
    default:
      // Unknown and ordinary inline tags end up here and become plain elements that stay open
      // until closed.
      reconstructFormatting();
      insertHtmlElement(token);
      return true;
  }
}

}  // namespace zarn::html

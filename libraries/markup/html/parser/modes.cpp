// The insertion modes around the body: before and in the head, text,
// template, after the body and the frameset modes.
#include "libraries/markup/html/parser/tree-builder.h"

namespace zarn::html {

// Each handler here takes one token in one insertion mode and either uses it up, returning true,
// or changes mode_ and returns false so that the same token is handled again in the new mode.
// Elements the input leaves out arise this way: text at the very start falls through the modes one
// by one, gaining html, head and body as it goes. Many cases borrow the rules of inHeadMode or
// inBodyMode instead of copying them. The handlers share the stack of open elements, head_,
// framesetOk_, and templateModes_, which gets an entry when a template opens and loses it when the
// template closes.
bool TreeBuilder::initialMode(Token& token) {
  switch (token.type) {
    case TokenType::Character:
      if (token.chars == CharClass::Whitespace) return true;
      break;
    case TokenType::Comment:
      insertComment(token, documentNode_);
      return true;
    case TokenType::Doctype: {
      const HtmlToken& raw = *token.source;
      // A doctype without a name gets an empty one. Identifiers become attributes only if they
      // were written, so a plain html doctype has none, which differs from one with an empty
      // identifier.
      HtmlNode* doctype =
          document_.CreateDoctype(raw.hasName ? std::string_view(raw.name) : std::string_view());
      if (raw.hasPublicId) doctype->AppendAttribute("public", raw.publicId);
      if (raw.hasSystemId) doctype->AppendAttribute("system", raw.systemId);
      documentNode_->AppendChild(doctype);
      quirks_ = DoctypeQuirksMode(raw);
      mode_ = InsertionMode::BeforeHtml;
      return true;
    }
    default:
      break;
  }
  // Any other token means the doctype is absent, which alone puts the document in quirks mode. The
  // token has not been used yet, so it goes on to beforeHtmlMode.
  quirks_ = QuirksMode::Quirks;
  mode_ = InsertionMode::BeforeHtml;
  return false;
}

bool TreeBuilder::beforeHtmlMode(Token& token) {
  switch (token.type) {
    case TokenType::Doctype:
      return true;
    case TokenType::Comment:
      insertComment(token, documentNode_);
      return true;
    case TokenType::Character:
      if (token.chars == CharClass::Whitespace) return true;
      break;
    case TokenType::StartTag:
      if (token.tag == Tag::Html) {
        // No element is open yet, so html is attached to the document node and pushed by hand
        // instead of being inserted at a current node.
        HtmlNode* html = createElement(token, Namespace::Html);
        documentNode_->AppendChild(html);
        push(html);
        mode_ = InsertionMode::BeforeHead;
        return true;
      }
      break;
    case TokenType::EndTag:
      // Only these four end tags imply the html element; any other end tag is dropped without
      // creating anything.
      if (token.tag != Tag::Head && token.tag != Tag::Body && token.tag != Tag::Html &&
          token.tag != Tag::Br) {
        return true;
      }
      break;
    default:
      break;
  }
  // The implied html element. For input that is just "hello", this handler, beforeHeadMode,
  // inHeadMode and afterHeadMode each return false in turn, creating html, creating head, closing
  // head and creating body, before the text is inserted.
  HtmlNode* html = document_.CreateElement("html", Tag::Html, Namespace::Html);
  documentNode_->AppendChild(html);
  push(html);
  mode_ = InsertionMode::BeforeHead;
  return false;
}

bool TreeBuilder::beforeHeadMode(Token& token) {
  switch (token.type) {
    case TokenType::Character:
      if (token.chars == CharClass::Whitespace) return true;
      break;
    case TokenType::Comment:
      insertComment(token);
      return true;
    case TokenType::Doctype:
      return true;
    case TokenType::StartTag:
      // A repeated html tag creates no second element. Attributes the open html lacks are merged
      // into it and existing ones keep their first value.
      if (token.tag == Tag::Html) return inBodyMode(token);
      if (token.tag == Tag::Head) {
        // head_ outlives the element's time on the stack: afterHeadMode needs it to put late head
        // content back into the head.
        head_ = insertHtmlElement(token);
        mode_ = InsertionMode::InHead;
        return true;
      }
      break;
    case TokenType::EndTag:
      if (token.tag != Tag::Head && token.tag != Tag::Body && token.tag != Tag::Html &&
          token.tag != Tag::Br) {
        return true;
      }
      break;
    default:
      break;
  }
  head_ = insertHtmlElement(Tag::Head);
  mode_ = InsertionMode::InHead;
  return false;
}

bool TreeBuilder::inHeadMode(Token& token) {
  switch (token.type) {
    case TokenType::Character:
      // Unlike the earlier modes, whitespace is kept from here on, as a child of the head.
      if (token.chars == CharClass::Whitespace) {
        insertCharacters(token.data);
        return true;
      }
      break;
    case TokenType::Comment:
      insertComment(token);
      return true;
    case TokenType::Doctype:
      return true;
    case TokenType::StartTag:
      switch (token.tag) {
        case Tag::Html:
          return inBodyMode(token);
        case Tag::Base:
        case Tag::Basefont:
        case Tag::Bgsound:
        case Tag::Link:
        case Tag::Meta:
          // These elements have no content, so they leave the stack at once; otherwise what
          // follows would become their children.
          insertHtmlElement(token);
          pop();
          return true;
        case Tag::Title:
          // RcData decodes character references in the title, while RawText below leaves them as
          // written: &amp;amp; in a style element stays five characters. In both cases textMode
          // takes over until the end tag.
          parseGenericText(token, LexerState::RcData);
          return true;
        case Tag::Noframes:
        case Tag::Style:
          parseGenericText(token, LexerState::RawText);
          return true;
        case Tag::Noscript:
          insertHtmlElement(token);
          mode_ = InsertionMode::InHeadNoscript;
          return true;
        case Tag::Script:
          parseGenericText(token, LexerState::ScriptData);
          return true;
        case Tag::Template:
          insertHtmlElement(token);
          // The marker separates formatting elements opened inside the template from those
          // outside; closing the template clears the list back to it.
          pushFormattingMarker();
          framesetOk_ = false;
          mode_ = InsertionMode::InTemplate;
          templateModes_.push_back(InsertionMode::InTemplate);
          return true;
        case Tag::Head:
          return true;
        default:
          break;
      }
      break;
    case TokenType::EndTag:
      switch (token.tag) {
        case Tag::Head:
          pop();
          mode_ = InsertionMode::AfterHead;
          return true;
        // These three leave the switch and close the head below, as any body content does, whereas
        // other unexpected end tags are dropped.
        case Tag::Body:
        case Tag::Html:
        case Tag::Br:
          break;
        case Tag::Template:
          // Also reached from afterHeadMode and inTemplateMode. With no template open there is
          // nothing to close, and going on would pop unrelated elements and modes.
          if (!hasOnStack(Tag::Template)) return true;
          generateAllImpliedEndTagsThoroughly();
          popUntil(Tag::Template);
          clearFormattingToLastMarker();
          if (!templateModes_.empty()) templateModes_.pop_back();
          // The mode is chosen last, when neither the element stack nor templateModes_ holds the
          // closed template any more.
          resetInsertionMode();
          return true;
        default:
          return true;
      }
      break;
    default:
      break;
  }
  // Anything that cannot be in a head ends it. The current node is the head here, so one pop
  // closes it, and the token is tried again in AfterHead.
  pop();
  mode_ = InsertionMode::AfterHead;
  return false;
}

bool TreeBuilder::inHeadNoscriptMode(Token& token) {
  switch (token.type) {
    case TokenType::Doctype:
      return true;
    case TokenType::Character:
      if (token.chars == CharClass::Whitespace) return inHeadMode(token);
      break;
    case TokenType::Comment:
      return inHeadMode(token);
    case TokenType::StartTag:
      switch (token.tag) {
        case Tag::Html:
          return inBodyMode(token);
        case Tag::Basefont:
        case Tag::Bgsound:
        case Tag::Link:
        case Tag::Meta:
        case Tag::Noframes:
        case Tag::Style:
          return inHeadMode(token);
        case Tag::Head:
        case Tag::Noscript:
          return true;
        default:
          break;
      }
      break;
    case TokenType::EndTag:
      if (token.tag == Tag::Noscript) {
        pop();
        mode_ = InsertionMode::InHead;
        return true;
      }
      // A br end tag counts as content and closes the noscript; other end tags are ignored.
      if (token.tag != Tag::Br) return true;
      break;
    default:
      break;
  }
  // Content not allowed here closes the noscript, and inHeadMode then closes the head too. For " a
  // b" inside a head noscript, the space stays in the noscript and "a b" ends up in the body.
  pop();
  mode_ = InsertionMode::InHead;
  return false;
}

bool TreeBuilder::afterHeadMode(Token& token) {
  switch (token.type) {
    case TokenType::Character:
      if (token.chars == CharClass::Whitespace) {
        insertCharacters(token.data);
        return true;
      }
      break;
    case TokenType::Comment:
      insertComment(token);
      return true;
    case TokenType::Doctype:
      return true;
    case TokenType::StartTag:
      switch (token.tag) {
        case Tag::Html:
          return inBodyMode(token);
        case Tag::Body:
          insertHtmlElement(token);
          // A body tag that was written out rules out a later frameset. The implied body at the
          // end of this handler leaves the flag as it is.
          framesetOk_ = false;
          mode_ = InsertionMode::InBody;
          return true;
        case Tag::Frameset:
          insertHtmlElement(token);
          mode_ = InsertionMode::InFrameset;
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
        case Tag::Title: {
          // This break leaves only the inner switch, so without a head element the tag goes on to
          // the implied body.
          if (head_ == nullptr) break;
          HtmlNode* head = head_;
          // Head content after the closed head still belongs in it. The head goes back on the
          // stack just for this token, so that inHeadMode inserts into it.
          push(head);
          const bool done = inHeadMode(token);
          // Removed by node and not with pop(), because inHeadMode may have left a title, script
          // or template open above the head.
          removeFromStack(head);
          return done;
        }
        case Tag::Head:
          return true;
        default:
          break;
      }
      break;
    case TokenType::EndTag:
      switch (token.tag) {
        case Tag::Template:
          return inHeadMode(token);
        case Tag::Body:
        case Tag::Html:
        case Tag::Br:
          break;
        default:
          return true;
      }
      break;
    default:
      break;
  }
  insertHtmlElement(Tag::Body);
  mode_ = InsertionMode::InBody;
  return false;
}

bool TreeBuilder::textMode(Token& token) {
  switch (token.type) {
    case TokenType::Character:
      insertCharacters(token.data);
      return true;
    case TokenType::EndOfFile:
      // The input ended inside the text element. It is closed and the end-of-file token goes back
      // to the mode that opened it, which still has its own closing work.
      pop();
      mode_ = originalMode_;
      return false;
    case TokenType::EndTag:
      // The tag is not compared with the open element: in the HTML tokenizer's text states, only
      // the matching end tag is reported as a tag.
      pop();
      mode_ = originalMode_;
      return true;
    default:
      return true;
  }
}

bool TreeBuilder::inTemplateMode(Token& token) {
  switch (token.type) {
    case TokenType::Character:
    case TokenType::Comment:
    case TokenType::Doctype:
      return inBodyMode(token);
    case TokenType::StartTag: {
      // The first telling start tag decides how the template's content is parsed. A tr selects
      // InTableBody and is then handled again there, so it is kept without a surrounding table;
      // unlisted tags select InBody.
      InsertionMode next = InsertionMode::InBody;
      switch (token.tag) {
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
        case Tag::Caption:
        case Tag::Colgroup:
        case Tag::Tbody:
        case Tag::Tfoot:
        case Tag::Thead:
          next = InsertionMode::InTable;
          break;
        case Tag::Col:
          next = InsertionMode::InColumnGroup;
          break;
        case Tag::Tr:
          next = InsertionMode::InTableBody;
          break;
        case Tag::Td:
        case Tag::Th:
          next = InsertionMode::InRow;
          break;
        default:
          break;
      }
      // The top entry is replaced, not added to, which keeps one entry for each open template.
      if (!templateModes_.empty()) templateModes_.pop_back();
      templateModes_.push_back(next);
      mode_ = next;
      return false;
    }
    case TokenType::EndTag:
      if (token.tag == Tag::Template) return inHeadMode(token);
      return true;
    case TokenType::EndOfFile:
      // No template on the stack means there is none left to close, so parsing can end. Otherwise
      // each pass closes one template and returns false, so nested templates are closed from the
      // inside out by the same end-of-file token.
      if (!hasOnStack(Tag::Template)) return true;
      popUntil(Tag::Template);
      clearFormattingToLastMarker();
      if (!templateModes_.empty()) templateModes_.pop_back();
      resetInsertionMode();
      return false;
  }
  return true;
}

bool TreeBuilder::afterBodyMode(Token& token) {
  switch (token.type) {
    case TokenType::Character:
      if (token.chars == CharClass::Whitespace) return inBodyMode(token);
      break;
    case TokenType::Comment:
      // The first open element is the root, so a comment after the body becomes a child of html
      // and not of the body.
      insertComment(token, open_.front());
      return true;
    case TokenType::Doctype:
      return true;
    case TokenType::StartTag:
      if (token.tag == Tag::Html) return inBodyMode(token);
      break;
    case TokenType::EndTag:
      if (token.tag == Tag::Html) {
        // A fragment has a context element and stays in this mode, as its html root is only a
        // holder.
        if (context_ == nullptr) mode_ = InsertionMode::AfterAfterBody;
        return true;
      }
      break;
    case TokenType::EndOfFile:
      return true;
  }
  // Content after the end of the body is put back into the body by returning to InBody.
  mode_ = InsertionMode::InBody;
  return false;
}

bool TreeBuilder::inFramesetMode(Token& token) {
  switch (token.type) {
    case TokenType::Character:
      if (token.chars == CharClass::Whitespace) {
        insertCharacters(token.data);
      } else if (token.chars == CharClass::Other) {
        insertCharacters(whitespaceOf(token.data));
      }
      return true;
    case TokenType::Comment:
      insertComment(token);
      return true;
    case TokenType::Doctype:
      return true;
    case TokenType::StartTag:
      switch (token.tag) {
        case Tag::Html:
          return inBodyMode(token);
        case Tag::Frameset:
          insertHtmlElement(token);
          return true;
        case Tag::Frame:
          insertHtmlElement(token);
          pop();
          return true;
        case Tag::Noframes:
          return inHeadMode(token);
        default:
          return true;
      }
    case TokenType::EndTag:
      if (token.tag == Tag::Frameset) {
        // With only the root open there is no frameset to close, as when parsing a fragment, and
        // the root must stay.
        if (open_.size() <= 1) return true;
        pop();
        // Closing an inner frameset leaves its parent frameset current, so the mode stays. Only
        // when the outermost one closes is the current node something else.
        if (context_ == nullptr && !currentNode()->IsHtml(Tag::Frameset))
          mode_ = InsertionMode::AfterFrameset;
      }
      return true;
    case TokenType::EndOfFile:
      return true;
  }
  return true;
}

bool TreeBuilder::afterFramesetMode(Token& token) {
  switch (token.type) {
    case TokenType::Character:
      if (token.chars == CharClass::Whitespace) {
        insertCharacters(token.data);
      } else if (token.chars == CharClass::Other) {
        insertCharacters(whitespaceOf(token.data));
      }
      return true;
    case TokenType::Comment:
      insertComment(token);
      return true;
    case TokenType::StartTag:
      if (token.tag == Tag::Html) return inBodyMode(token);
      if (token.tag == Tag::Noframes) return inHeadMode(token);
      return true;
    case TokenType::EndTag:
      if (token.tag == Tag::Html) mode_ = InsertionMode::AfterAfterFrameset;
      return true;
    default:
      return true;
  }
}

bool TreeBuilder::afterAfterBodyMode(Token& token) {
  switch (token.type) {
    case TokenType::Comment:
      // After the html end tag, comments go beside the html element, under the document node.
      insertComment(token, documentNode_);
      return true;
    case TokenType::Doctype:
      return inBodyMode(token);
    case TokenType::Character:
      if (token.chars == CharClass::Whitespace) return inBodyMode(token);
      break;
    case TokenType::StartTag:
      if (token.tag == Tag::Html) return inBodyMode(token);
      break;
    case TokenType::EndOfFile:
      return true;
    default:
      break;
  }
  mode_ = InsertionMode::InBody;
  return false;
}

bool TreeBuilder::afterAfterFramesetMode(Token& token) {
  switch (token.type) {
    case TokenType::Comment:
      insertComment(token, documentNode_);
      return true;
    case TokenType::Doctype:
      return inBodyMode(token);
    case TokenType::Character:
      if (token.chars == CharClass::Other) {
        // The token itself is rewritten because inBodyMode would insert its whole text: " a b c"
        // becomes three spaces. A run without whitespace ends here, so no empty text is passed on.
        token.data = whitespaceOf(token.data);
        if (token.data.empty()) return true;
        token.chars = CharClass::Whitespace;
      }
      if (token.chars == CharClass::Whitespace) return inBodyMode(token);
      return true;
    case TokenType::StartTag:
      if (token.tag == Tag::Html) return inBodyMode(token);
      if (token.tag == Tag::Noframes) return inHeadMode(token);
      return true;
    default:
      return true;
  }
}

}  // namespace zarn::html

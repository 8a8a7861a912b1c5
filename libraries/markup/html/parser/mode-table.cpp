// The table insertion modes: in table, in table text, in caption, in column
// group, in table body, in row and in cell.
#include <algorithm>

#include "libraries/markup/html/parser/tree-builder.h"

namespace zarn::html {
namespace {

// Builds table structure by moving mode_ between table, caption, column group, table body, row and
// cell. A handler often fixes the stack, changes mode_ and returns false so that the same token is
// handled again: a td straight after a table start adds a tbody, then a tr, then the td, in three
// passes. Row and table body modes fall back to inTableMode, caption and cell modes to inBodyMode.
// Text directly in table structure is collected first, and other content that has no place there
// goes through inTableAnythingElse, which puts it outside the table.
bool isTableBodyTag(Tag tag) { return tag == Tag::Tbody || tag == Tag::Tfoot || tag == Tag::Thead; }

// A missing type attribute gives false, as does a value of another length. The comparison ignores
// ASCII case, so "Hidden" counts.
bool isHiddenType(const Token& token) {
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

// Pops until the top is one of the given HTML elements, which itself stays open. The bottom entry
// is kept even without a match, so the stack is not emptied here. Callers list template and html
// as stops so that the clearing doesn't leave an enclosing template.
void TreeBuilder::clearStackBackTo(std::initializer_list<Tag> tags) {
  while (open_.size() > 1) {
    const HtmlNode* node = open_.back();
    if (node->ns() == Namespace::Html && std::find(tags.begin(), tags.end(), node->tag()) != tags.end())
      return;
    pop();
  }
}

// Closes whichever of td or th is nearest, without being told which. Callers check first that a
// cell is in table scope, since the pop needs one to stop at. The formatting marker pushed when
// the cell was opened is cleared as well.
void TreeBuilder::closeTheCell() {
  generateImpliedEndTags();
  popUntilOneOf({Tag::Td, Tag::Th});
  clearFormattingToLastMarker();
  mode_ = InsertionMode::InRow;
}

bool TreeBuilder::inTableAnythingElse(Token& token) {
  // The flag is on just for this call. appropriatePlace then sends nodes aimed at a table, tbody,
  // tfoot, thead or tr outside the table, and leaving it on would misplace later table content.
  fosterParenting_ = true;
  const bool done = inBodyMode(token);
  fosterParenting_ = false;
  return done;
}

bool TreeBuilder::inTableMode(Token& token) {
  switch (token.type) {
    case TokenType::Character: {
      const HtmlNode* node = currentNode();
      // Text is held back only where it would land directly in table structure. In other elements
      // it breaks out of the switch and is handled as body text.
      if (node->ns() == Namespace::Html && (node->tag() == Tag::Table || node->tag() == Tag::Template ||
                                            isTableBodyTag(node->tag()) || node->tag() == Tag::Tr)) {
        pendingTableText_.clear();
        pendingTableNonSpace_ = false;
        // Row and table body modes also get here, so mode_ may be either of them. Saving it lets
        // inTableTextMode return to the right one.
        originalMode_ = mode_;
        mode_ = InsertionMode::InTableText;
        // Nothing has been stored yet: the same token comes back in the new mode and is collected
        // there.
        return false;
      }
      break;
    }
    case TokenType::Comment:
      insertComment(token);
      return true;
    case TokenType::Doctype:
      return true;
    case TokenType::StartTag:
      switch (token.tag) {
        case Tag::Caption:
          clearStackBackTo({Tag::Table, Tag::Template, Tag::Html});
          // The marker is popped off the formatting list again when the caption closes, so
          // formatting begun in the caption does not leak into the table.
          pushFormattingMarker();
          insertHtmlElement(token);
          mode_ = InsertionMode::InCaption;
          return true;
        case Tag::Colgroup:
          clearStackBackTo({Tag::Table, Tag::Template, Tag::Html});
          insertHtmlElement(token);
          mode_ = InsertionMode::InColumnGroup;
          return true;
        case Tag::Col:
          clearStackBackTo({Tag::Table, Tag::Template, Tag::Html});
          // A col needs a colgroup parent, so one without attributes is made, and the col is
          // handled again inside it.
          insertHtmlElement(Tag::Colgroup);
          mode_ = InsertionMode::InColumnGroup;
          return false;
        case Tag::Tbody:
        case Tag::Tfoot:
        case Tag::Thead:
          clearStackBackTo({Tag::Table, Tag::Template, Tag::Html});
          insertHtmlElement(token);
          mode_ = InsertionMode::InTableBody;
          return true;
        case Tag::Td:
        case Tag::Th:
        case Tag::Tr:
          clearStackBackTo({Tag::Table, Tag::Template, Tag::Html});
          // A row or cell without a table body gets one here. The cell's missing tr is added on
          // the next pass, by inTableBodyMode.
          insertHtmlElement(Tag::Tbody);
          mode_ = InsertionMode::InTableBody;
          return false;
        case Tag::Table:
          if (!inScope(Tag::Table, Scope::Table)) return true;
          // A table start tag directly in table structure ends the open table. The mode is then
          // recomputed from what remains on the stack, and the new table starts from there as a
          // sibling, not a child.
          popUntil(Tag::Table);
          resetInsertionMode();
          return false;
        case Tag::Style:
        case Tag::Script:
        case Tag::Template:
          return inHeadMode(token);
        case Tag::Input:
          // A visible input leaves the switch and is moved out of the table, while a hidden one
          // may stay where it is.
          if (!isHiddenType(token)) break;
          insertHtmlElement(token);
          pop();
          return true;
        case Tag::Form:
          // The form is put in the table but popped at once, so later rows don't become its
          // children. form_ still points to it, which blocks a second form until the end tag
          // clears it.
          if (hasOnStack(Tag::Template) || form_ != nullptr) return true;
          form_ = insertHtmlElement(token);
          pop();
          return true;
        default:
          break;
      }
      break;
    case TokenType::EndTag:
      switch (token.tag) {
        case Tag::Table:
          if (!inScope(Tag::Table, Scope::Table)) return true;
          popUntil(Tag::Table);
          // The enclosing content may be a body, a cell of an outer table or a template, so the
          // mode comes from the stack and not from a fixed value.
          resetInsertionMode();
          return true;
        case Tag::Body:
        case Tag::Caption:
        case Tag::Col:
        case Tag::Colgroup:
        case Tag::Html:
        case Tag::Tbody:
        case Tag::Td:
        case Tag::Tfoot:
        case Tag::Th:
        case Tag::Thead:
        case Tag::Tr:
          // End tags for parts that aren't open at this level are ignored. Row and table body
          // modes deal with their own before falling back here.
          return true;
        case Tag::Template:
          return inHeadMode(token);
        default:
          break;
      }
      break;
    case TokenType::EndOfFile:
      // The end of the file is treated as in body, without foster parenting.
      return inBodyMode(token);
  }
  return inTableAnythingElse(token);
}

bool TreeBuilder::inTableTextMode(Token& token) {
  if (token.type == TokenType::Character) {
    // Nulls are left out of the pending text, so a run made up of nulls alone inserts nothing.
    if (token.chars == CharClass::Null) return true;
    pendingTableText_.append(token.data);
    // One character that isn't whitespace marks the whole run. Blank, "x", blank is therefore
    // moved out of the table in one piece, spaces included.
    if (token.chars == CharClass::Other) pendingTableNonSpace_ = true;
    return true;
  }
  if (!pendingTableText_.empty()) {
    if (pendingTableNonSpace_) {
      // Misplaced text goes in front of the table, as "in body" would
      // insert it with foster parenting.
      fosterParenting_ = true;
      reconstructFormatting();
      insertCharacters(pendingTableText_);
      framesetOk_ = false;
      fosterParenting_ = false;
    } else {
      // Pure whitespace, such as the line breaks between rows, stays in the table at the current
      // node.
      insertCharacters(pendingTableText_);
    }
    pendingTableText_.clear();
  }
  pendingTableNonSpace_ = false;
  // The token that ended the run has not been handled yet, so the saved mode is restored and the
  // token goes round again.
  mode_ = originalMode_;
  return false;
}

bool TreeBuilder::inCaptionMode(Token& token) {
  // Set for tokens that can't be inside a caption. They share the closing steps at the end, which
  // return false so that the table mode sees them next.
  bool closeAndReprocess = false;
  if (token.type == TokenType::EndTag) {
    switch (token.tag) {
      case Tag::Caption:
        // The caption may be absent from the stack, for instance when it is the context element.
        // The tag is then ignored, as there is nothing to pop.
        if (!inScope(Tag::Caption, Scope::Table)) return true;
        generateImpliedEndTags();
        popUntil(Tag::Caption);
        clearFormattingToLastMarker();
        mode_ = InsertionMode::InTable;
        return true;
      case Tag::Table:
        closeAndReprocess = true;
        break;
      case Tag::Body:
      case Tag::Col:
      case Tag::Colgroup:
      case Tag::Html:
      case Tag::Tbody:
      case Tag::Td:
      case Tag::Tfoot:
      case Tag::Th:
      case Tag::Thead:
      case Tag::Tr:
        return true;
      default:
        break;
    }
  } else if (token.type == TokenType::StartTag) {
    switch (token.tag) {
      case Tag::Caption:
      case Tag::Col:
      case Tag::Colgroup:
      case Tag::Tbody:
      case Tag::Td:
      case Tag::Tfoot:
      case Tag::Th:
      case Tag::Thead:
      case Tag::Tr:
        closeAndReprocess = true;
        break;
      default:
        break;
    }
  }
  if (!closeAndReprocess) return inBodyMode(token);
  // The same scope test guards the shared path: without a caption to close, the token is dropped
  // rather than sent round again with nothing changed.
  if (!inScope(Tag::Caption, Scope::Table)) return true;
  generateImpliedEndTags();
  popUntil(Tag::Caption);
  clearFormattingToLastMarker();
  mode_ = InsertionMode::InTable;
  return false;
}

bool TreeBuilder::inColumnGroupMode(Token& token) {
  switch (token.type) {
    case TokenType::Character:
      // Whitespace may stay in a column group. Other text ends the group and is handled again by
      // the table mode.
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
      if (token.tag == Tag::Html) return inBodyMode(token);
      if (token.tag == Tag::Col) {
        insertHtmlElement(token);
        // A col has no content, so it is closed at once and the next col becomes its sibling.
        pop();
        return true;
      }
      if (token.tag == Tag::Template) return inHeadMode(token);
      break;
    case TokenType::EndTag:
      if (token.tag == Tag::Colgroup) {
        // The top may be something else, such as a template, in which case popping would close the
        // wrong element.
        if (!currentNode()->IsHtml(Tag::Colgroup)) return true;
        pop();
        mode_ = InsertionMode::InTable;
        return true;
      }
      if (token.tag == Tag::Col) return true;
      if (token.tag == Tag::Template) return inHeadMode(token);
      break;
    case TokenType::EndOfFile:
      return inBodyMode(token);
  }
  if (!currentNode()->IsHtml(Tag::Colgroup)) {
    // The token is ignored; of a text run, that is every character but the
    // whitespace.
    if (token.type == TokenType::Character && token.chars == CharClass::Other) {
      insertCharacters(whitespaceOf(token.data));
    }
    return true;
  }
  // Whatever isn't allowed in a column group ends it implicitly and is then handled as table
  // content.
  pop();
  mode_ = InsertionMode::InTable;
  return false;
}

bool TreeBuilder::inTableBodyMode(Token& token) {
  if (token.type == TokenType::StartTag) {
    switch (token.tag) {
      case Tag::Tr:
        // Leftovers above the row group are closed first, so the row becomes a direct child of the
        // tbody, tfoot or thead.
        clearStackBackTo({Tag::Tbody, Tag::Tfoot, Tag::Thead, Tag::Template, Tag::Html});
        insertHtmlElement(token);
        mode_ = InsertionMode::InRow;
        return true;
      case Tag::Th:
      case Tag::Td:
        clearStackBackTo({Tag::Tbody, Tag::Tfoot, Tag::Thead, Tag::Template, Tag::Html});
        // A cell without a row gets an implied tr, and the next pass puts the cell in it.
        insertHtmlElement(Tag::Tr);
        mode_ = InsertionMode::InRow;
        return false;
      case Tag::Caption:
      case Tag::Col:
      case Tag::Colgroup:
      case Tag::Tbody:
      case Tag::Tfoot:
      case Tag::Thead:
        // Without an open row group the pop further down would take off the wrong element, so the
        // token is ignored.
        if (!tableRowGroupInTableScope()) return true;
        clearStackBackTo({Tag::Tbody, Tag::Tfoot, Tag::Thead, Tag::Template, Tag::Html});
        // After the clearing, the row group is on top and this closes it. The token then returns
        // to the table mode, which opens the next section.
        pop();
        mode_ = InsertionMode::InTable;
        return false;
      default:
        break;
    }
  } else if (token.type == TokenType::EndTag) {
    switch (token.tag) {
      case Tag::Tbody:
      case Tag::Tfoot:
      case Tag::Thead:
        if (!inScope(token.tag, Scope::Table)) return true;
        clearStackBackTo({Tag::Tbody, Tag::Tfoot, Tag::Thead, Tag::Template, Tag::Html});
        pop();
        mode_ = InsertionMode::InTable;
        return true;
      case Tag::Table:
        if (!tableRowGroupInTableScope()) return true;
        clearStackBackTo({Tag::Tbody, Tag::Tfoot, Tag::Thead, Tag::Template, Tag::Html});
        pop();
        mode_ = InsertionMode::InTable;
        // The table end tag is passed outwards: the row group closes here and the table itself
        // closes on the next pass.
        return false;
      case Tag::Body:
      case Tag::Caption:
      case Tag::Col:
      case Tag::Colgroup:
      case Tag::Html:
      case Tag::Td:
      case Tag::Th:
      case Tag::Tr:
        return true;
      default:
        break;
    }
  }
  return inTableMode(token);
}

bool TreeBuilder::inRowMode(Token& token) {
  if (token.type == TokenType::StartTag) {
    switch (token.tag) {
      case Tag::Th:
      case Tag::Td:
        clearStackBackTo({Tag::Tr, Tag::Template, Tag::Html});
        insertHtmlElement(token);
        mode_ = InsertionMode::InCell;
        // The marker goes in after the cell is inserted, so formatting from outside is not
        // reopened in the cell. inCellMode and closeTheCell clear back to it.
        pushFormattingMarker();
        return true;
      case Tag::Caption:
      case Tag::Col:
      case Tag::Colgroup:
      case Tag::Tbody:
      case Tag::Tfoot:
      case Tag::Thead:
      case Tag::Tr:
        // With no tr in table scope there is no row to end, and the token is dropped.
        if (!inScope(Tag::Tr, Scope::Table)) return true;
        clearStackBackTo({Tag::Tr, Tag::Template, Tag::Html});
        // The row is now on top and is closed. A new tr then goes to the table body mode, which
        // inserts it next to the old one.
        pop();
        mode_ = InsertionMode::InTableBody;
        return false;
      default:
        break;
    }
  } else if (token.type == TokenType::EndTag) {
    switch (token.tag) {
      case Tag::Tr:
        if (!inScope(Tag::Tr, Scope::Table)) return true;
        clearStackBackTo({Tag::Tr, Tag::Template, Tag::Html});
        pop();
        mode_ = InsertionMode::InTableBody;
        return true;
      case Tag::Table:
        if (!inScope(Tag::Tr, Scope::Table)) return true;
        clearStackBackTo({Tag::Tr, Tag::Template, Tag::Html});
        pop();
        mode_ = InsertionMode::InTableBody;
        return false;
      case Tag::Tbody:
      case Tag::Tfoot:
      case Tag::Thead:
        // Both must be open: the named section, so that the tag means something, and the tr, so
        // that there is a row to close before the section's end tag is handled again.
        if (!inScope(token.tag, Scope::Table) || !inScope(Tag::Tr, Scope::Table)) return true;
        clearStackBackTo({Tag::Tr, Tag::Template, Tag::Html});
        pop();
        mode_ = InsertionMode::InTableBody;
        return false;
      case Tag::Body:
      case Tag::Caption:
      case Tag::Col:
      case Tag::Colgroup:
      case Tag::Html:
      case Tag::Td:
      case Tag::Th:
        return true;
      default:
        break;
    }
  }
  return inTableMode(token);
}

bool TreeBuilder::inCellMode(Token& token) {
  if (token.type == TokenType::EndTag) {
    switch (token.tag) {
      case Tag::Td:
      case Tag::Th:
        // A td end tag does not close a th. The tag has to match a cell that is in table scope,
        // otherwise it is ignored.
        if (!inScope(token.tag, Scope::Table)) return true;
        generateImpliedEndTags();
        popUntil(token.tag);
        clearFormattingToLastMarker();
        mode_ = InsertionMode::InRow;
        return true;
      case Tag::Body:
      case Tag::Caption:
      case Tag::Col:
      case Tag::Colgroup:
      case Tag::Html:
        return true;
      case Tag::Table:
      case Tag::Tbody:
      case Tag::Tfoot:
      case Tag::Thead:
      case Tag::Tr:
        // An end tag for an outer part first closes the cell and is then handled again. A table
        // end tag in a cell goes through the cell, row, table body and table modes, closing one
        // level in each.
        if (!inScope(token.tag, Scope::Table)) return true;
        closeTheCell();
        return false;
      default:
        break;
    }
  } else if (token.type == TokenType::StartTag) {
    switch (token.tag) {
      case Tag::Caption:
      case Tag::Col:
      case Tag::Colgroup:
      case Tag::Tbody:
      case Tag::Td:
      case Tag::Tfoot:
      case Tag::Th:
      case Tag::Thead:
      case Tag::Tr:
        // A new cell, row or section ends the open cell. In the fragment case there may be none on
        // the stack, and the tag is then ignored.
        if (!inScope(Tag::Td, Scope::Table) && !inScope(Tag::Th, Scope::Table)) return true;
        closeTheCell();
        return false;
      default:
        break;
    }
  }
  // Ordinary content of a cell is body content, and a nested table also starts this way, since the
  // body mode opens it inside the cell.
  return inBodyMode(token);
}

}  // namespace zarn::html

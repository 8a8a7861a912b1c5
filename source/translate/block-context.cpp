/*
 * Builds, for each marked text span that shares its block with other text, a line showing the
 * sentence around it with the span's own text in double brackets. A depth-first walk keeps a stack
 * of open blocks, and text goes to the innermost one only, with white space collapsed. Spans are
 * recorded as byte ranges into that block's text, and when the block is left its ranges are turned
 * into contexts. This relies on a span being closed before the block that holds it.
 */
#include "source/translate/block-context.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace zarn::translate {

namespace {

constexpr std::string_view kTextPrefix = "path:text.";
constexpr std::string_view kTextSuffix = ".text";

// Elements whose text reads as one unit.
constexpr std::array<std::string_view, 30> kBlockNames = {
    "address", "article",    "aside",   "blockquote", "caption", "dd",   "details", "div",
    "dt",      "figcaption", "footer",  "h1",         "h2",      "h3",   "h4",      "h5",
    "h6",      "header",     "legend",  "li",         "main",    "nav",  "option",  "p",
    "pre",     "section",    "summary", "td",         "th",      "title"};

// The namespace matters for names that exist elsewhere too: a title inside an SVG does not start a
// block, so its text joins the block around it.
bool isBlock(const html::HtmlNode& node) {
  return node.IsElement() && node.ns() == html::Namespace::Html &&
         std::find(kBlockNames.begin(), kBlockNames.end(), node.data()) != kBlockNames.end();
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The id of a text span written by preparation ("path:text.<id>.text").
std::string_view textId(const html::HtmlNode& node) {
  if (!node.IsElement() || node.data() != "span") return {};
  const auto expression = node.AttributeValue("data-replace-self");
  // The length test also covers overlap: "path:text.text" has 14 characters and passes both affix
  // tests, but 14 - 10 - 5 would wrap around below zero.
  if (!expression || !expression->starts_with(kTextPrefix) || !expression->ends_with(kTextSuffix) ||
      expression->size() <= kTextPrefix.size() + kTextSuffix.size()) {
    return {};
  }
  // For "path:text.greeting.text", 23 characters long, this takes 23 - 10 - 5 = 8 characters from
  // position 10: "greeting".
  return expression->substr(kTextPrefix.size(), expression->size() - kTextPrefix.size() - kTextSuffix.size());
}

// A byte range in the text of its block. The end is meaningless until the span is left, which sets
// it and clears the pointer.
struct Piece {
  std::string_view id;
  std::size_t start = 0;
  std::size_t end = 0;
  const html::HtmlNode* span = nullptr;  // open while not null
};

struct Block {
  const html::HtmlNode* element = nullptr;
  std::string text;  // white space runs as one space
  std::vector<Piece> pieces;
};

// The last character of the output decides whether a space is added, so a run split over two text
// nodes still becomes one space, and a block never starts with one.
void appendCollapsed(std::string& out, std::string_view text) {
  for (char c : text) {
    if (isSpace(c)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
}

// Moves `position` back to the start of the UTF-8 character it falls in.
std::size_t characterStart(std::string_view text, std::size_t position) {
  // Continuation bytes have the form 10xxxxxx. In "xä" position 2 falls on the second byte of ä,
  // so the result is 1. A position at the end of the text is returned as it is.
  while (position > 0 && position < text.size() &&
         (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80)
    --position;
  return position;
}

std::string_view trimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Spaces at the edges of the piece are moved outside the brackets. In "Read the manual now" with
// the piece "the " at 5 to 9, the result is "Read [[the]] manual now".
std::string comment(std::string_view text, const Piece& piece) {
  std::string_view before = text.substr(0, piece.start);
  std::string_view inner = text.substr(piece.start, piece.end - piece.start);
  std::string_view after = text.substr(piece.end);
  while (!before.empty() && before.front() == ' ') before.remove_prefix(1);
  while (!after.empty() && after.back() == ' ') after.remove_suffix(1);
  // The spaces next to the piece belong to the sentence, not the piece.
  std::string_view core = trimSpaces(inner);
  std::string out;
  // The reach counts bytes. Stepping back to a character start can make this side slightly longer
  // than the reach, and the side after the piece slightly shorter.
  if (before.size() > kContextReach) {
    out += "...";
    before = before.substr(characterStart(before, before.size() - kContextReach));
  }
  out += before;
  if (!inner.empty() && inner.front() == ' ' && (out.empty() || out.back() != ' ')) out += ' ';
  out += "[[";
  out += core;
  out += "]]";
  if (!inner.empty() && inner.back() == ' ' && !after.empty() && after.front() != ' ') out += ' ';
  if (after.size() > kContextReach) {
    out += after.substr(0, characterStart(after, kContextReach));
    out += "...";
  } else {
    out += after;
  }
  return out;
}

void closeBlock(Block& block, BlockContextMap& contexts) {
  const std::string_view whole = trimSpaces(block.text);
  for (const Piece& piece : block.pieces) {
    if (piece.span != nullptr) continue;
    const std::string_view inner =
        trimSpaces(std::string_view(block.text).substr(piece.start, piece.end - piece.start));
    // Both are trimmed views of the same text, so equal lengths mean the piece is the whole block
    // and has no surroundings to show.
    if (inner.empty() || inner.size() == whole.size()) continue;  // alone in its block
    // An id that occurs in several places keeps the context from the first block that yields one.
    contexts.try_emplace(piece.id, comment(block.text, piece));
  }
}

}  // namespace

BlockContextMap BlockContexts(const html::HtmlNode& root) {
  BlockContextMap contexts;
  std::vector<Block> blocks;
  // Called once an element's subtree is done. Looking at the top block is enough, because blocks
  // nested in the element have been popped by then.
  const auto leave = [&](const html::HtmlNode* node) {
    if (!blocks.empty()) {
      for (Piece& piece : blocks.back().pieces) {
        if (piece.span == node) {
          piece.span = nullptr;
          piece.end = blocks.back().text.size();
        }
      }
      if (blocks.back().element == node) {
        closeBlock(blocks.back(), contexts);
        blocks.pop_back();
      }
    }
  };
  // Depth first over the links, without recursion.
  const html::HtmlNode* node = root.firstChild();
  while (node != nullptr) {
    bool descend = false;
    if (node->IsText()) {
      if (!blocks.empty()) appendCollapsed(blocks.back().text, node->data());
    } else if (node->IsElement()) {
      const std::string_view name = node->data();
      // These are passed over with their whole subtree, so scripts and styles don't leak into a
      // sentence.
      if (name != "script" && name != "style" && name != "template") {
        descend = true;
        if (isBlock(*node)) blocks.push_back(Block{node, {}, {}});
        // A marked span outside every block is ignored, as there is no text to place it in.
        if (const std::string_view id = textId(*node); !id.empty() && !blocks.empty()) {
          blocks.back().pieces.push_back(Piece{id, blocks.back().text.size(), 0, node});
        }
      }
    }
    if (descend && node->firstChild() != nullptr) {
      node = node->firstChild();
      continue;
    }
    // An element without children is left at once. One with children is left in the loop below,
    // when the walk climbs out of its last child.
    if (descend) leave(node);
    // Climbing stops at the root, which is itself never opened or left, so text directly under it
    // belongs to no block.
    while (node != nullptr && node != &root && node->nextSibling() == nullptr) {
      node = node->parent();
      if (node != nullptr && node != &root) leave(node);
    }
    if (node == nullptr || node == &root) break;
    node = node->nextSibling();
  }
  return contexts;
}

}  // namespace zarn::translate

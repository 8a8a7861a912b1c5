// The log content of a node: what the preparation messages show of it.
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/log/log.h"
#include "source/template/steps.h"
#include "source/util/id.h"

namespace zarn::prepare {
namespace {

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

// Keeps no more than `byteLimit` + 1 bytes of what was appended after
// `start`.
void cutAfter(std::string& out, std::size_t start, std::size_t byteLimit) {
  if (out.size() - start > byteLimit + 1) out.resize(start + byteLimit + 1);
}

constexpr std::array<bool, 256> kLogWhiteSpace = [] {
  std::array<bool, 256> table{};
  for (const unsigned char c : {' ', '\t', '\n', '\f', '\r'}) table[c] = true;
  return table;
}();

bool isLogWhiteSpace(char c) { return kLogWhiteSpace[static_cast<unsigned char>(c)]; }

// The scratch document that copies of large nodes are made in. Its arena
// only grows, so it is replaced once it holds a few hundred kilobytes
// rather than made anew for every node (a new document's first chunk is
// written whole, which costs more than most copies).
class Scratch {
 public:
  html::Document& Take() {
    if (document_ == nullptr || document_->Footprint() >= kMaxFootprint) {
      document_ = std::make_unique<html::Document>();
    }
    return *document_;
  }

 private:
  static constexpr std::size_t kMaxFootprint = std::size_t{512} << 10;
  std::unique_ptr<html::Document> document_;
};

}  // namespace

void appendRenderedNode(const html::HtmlNode& node, std::size_t byteLimit, std::string& out) {
  // A text that is only a few bytes long may sit in an element that holds a
  // whole page, so a large element is not rendered whole: its nodes are
  // copied in document order, into a scratch document, until they write
  // more than the limit. The copy writes the same bytes as the original up
  // to the start of the first node left out, so its rendering starts with
  // the bytes wanted.
  const std::size_t start = out.size();
  if (!node.IsElement() && !node.IsDocument()) {
    html::Render(node, out);
    cutAfter(out, start, byteLimit);
    return;
  }
  std::size_t bytes = renderedBytesAtLeast(node);
  const html::HtmlNode* next = html::NextInTree(&node, &node);
  while (next != nullptr && bytes <= byteLimit) {
    bytes += renderedBytesAtLeast(*next);
    next = html::NextInTree(next, &node);
  }
  // Most parents are small: then rendering them whole costs no more.
  if (next == nullptr && bytes <= byteLimit) {
    html::Render(node, out);
    cutAfter(out, start, byteLimit);
    return;
  }

  thread_local Scratch scratchDocuments;
  thread_local std::vector<std::pair<const html::HtmlNode*, html::HtmlNode*>> ancestors;  // original, copy
  html::Document& scratch = scratchDocuments.Take();
  ancestors.clear();
  html::HtmlNode* top = copyShallow(scratch, node, byteLimit + 1);
  ancestors.emplace_back(&node, top);
  bytes = renderedBytesAtLeast(node);
  next = html::NextInTree(&node, &node);
  while (next != nullptr && bytes <= byteLimit) {
    while (ancestors.back().first != next->parent()) ancestors.pop_back();
    html::HtmlNode* copy = copyShallow(scratch, *next, byteLimit + 1);
    ancestors.back().second->AppendChild(copy);
    ancestors.emplace_back(next, copy);
    bytes += renderedBytesAtLeast(*next);
    next = html::NextInTree(next, &node);
  }
  html::Render(*top, out);
  // Nodes that write nothing (children of void elements, empty texts) can
  // make the estimate run ahead of the bytes; then render the original.
  if (out.size() - start <= byteLimit) {
    out.resize(start);
    html::Render(node, out);
  }
  cutAfter(out, start, byteLimit);
}

std::string renderNode(const html::HtmlNode& node, std::size_t byteLimit) {
  std::string out;
  appendRenderedNode(node, byteLimit, out);
  return out;
}

#ifdef __SSE2__
// The white space (`white`) and the blanks (`blanks`) among 16 bytes, one
// bit per byte.
void whiteSpaceMasks(const char* bytes, unsigned& white, unsigned& blanks) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i blank = _mm_cmpeq_epi8(block, _mm_set1_epi8(' '));
  // Tab, line feed, form feed and carriage return (9, 10, 12, 13), not the
  // vertical tab (11).
  const __m128i controls = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))),
      _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\f')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\r'))));
  blanks = static_cast<unsigned>(_mm_movemask_epi8(blank));
  white = blanks | static_cast<unsigned>(_mm_movemask_epi8(controls));
}

// The first position from `start` on, by blocks of 16 bytes, where a block
// holds white space other than single blanks (or where fewer than 17 bytes
// are left, which the caller looks at one by one).
std::size_t skipSingleBlanks(std::string_view text, std::size_t start) {
  std::size_t i = start;
  // The byte after a block is looked at too: a blank at its end followed by
  // white space is a run.
  while (i + 17 <= text.size()) {
    unsigned white = 0, blanks = 0;
    whiteSpaceMasks(text.data() + i, white, blanks);
    const unsigned after = isLogWhiteSpace(text[i + 16]) ? 1u << 16 : 0u;
    // White space other than a blank, or a blank with white space after it.
    if (((white & ~blanks) | (blanks & ((white | after) >> 1))) != 0) return i;
    i += 16;
  }
  return i;
}
#endif

void collapseWhiteSpaces(std::string& text) {
  // Up to the first white space other than a single blank nothing moves.
  const std::size_t size = text.size();
  std::size_t kept = 0;
#ifdef __SSE2__
  kept = skipSingleBlanks(text, 0);
#endif
  while (kept < size) {
    const char c = text[kept];
    if (!isLogWhiteSpace(c)) {
      ++kept;
    } else if (c == ' ' && (kept + 1 == size || !isLogWhiteSpace(text[kept + 1]))) {
      kept += 2;
    } else {
      break;
    }
  }
  if (kept >= size) return;
  bool inRun = false;
  for (const char c : std::string_view(text).substr(kept)) {
    if (isLogWhiteSpace(c)) {
      if (!inRun) text[kept++] = ' ';
      inRun = true;
      continue;
    }
    inRun = false;
    text[kept++] = c;
  }
  text.resize(kept);
}

std::string removeDuplicateWhitespaces(std::string_view text) {
  std::string out(text);
  collapseWhiteSpaces(out);
  return out;
}

void buildLogContent(const html::HtmlNode& node, std::string_view content, std::string& out) {
  out.clear();
  if (content.size() > kMaxShortContent) {
    out.assign(content.substr(0, kMaxLogContent + 1));
    finishLogContent(out);
    return;
  }
  if (content.empty()) {
    out.assign("Struct: ");
  } else {
    out.assign("Parent struct for (").append(content).append("): ");
  }
  // Where the node shows placeholder ids, the real ids may be shorter or
  // longer: the cut waits for them, with bytes to spare.
  const bool placeholders = util::DrawingPlaceholders();
  const std::size_t byteLimit = kMaxLogContent - out.size() + (placeholders ? kPlaceholderMargin : 0);
  const std::size_t prefix = out.size();
  appendRenderedNode(node, byteLimit, out);
  if (placeholders && out.find('\0') <= kMaxLogContent) {
    // Rendered whole when it stopped short of byteLimit + 1 bytes.
    deferLogContent(out, out.size() - prefix <= byteLimit);
    return;
  }
  finishLogContent(out);
}

void finishLogContent(std::string& out) {
  if (out.size() > kMaxLogContent) {
    // At the last character boundary at or before the limit, so that a log
    // line never holds part of a UTF-8 character.
    std::size_t cut = kMaxLogContent;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out.append(kCutMark);
  }
  collapseWhiteSpaces(out);
}

std::string buildLogContent(const html::HtmlNode& node, std::string_view content) {
  std::string out;
  buildLogContent(node, content, out);
  return out;
}

void logStored(std::string_view noun, std::string_view id, std::string_view logContent) {
  log::Info({"The ID ", id, " for the ", noun, " '", logContent,
             "' is already in use and the content is the same! Will use this ID for the ", noun, "."});
}

void logConflict(std::string_view noun, std::string_view id, std::string_view logContent,
                 std::string_view newId, Advice advice) {
  if (advice == Advice::ChangeText) {
    log::Warn({"We want to use the ID ", id, " for the ", noun, " '", logContent,
               "', but this ID is already in use! This could be a problem if you want to use the ", noun,
               " in a translation. Please change the text or the ID in the HTML file. Will use now use ID: ",
               newId, " instead."});
    return;
  }
  log::Warn({"We want to use the ID ", id, " for the ", noun, " '", logContent,
             "', but this ID is already in use! This could be a problem if you want to use the ", noun,
             " in a translation. Please change the ", noun, " or add the attribute '",
             util::kReferenceAttribute, "' to the tag. Will use now use ID: ", newId, " instead."});
}

}  // namespace zarn::prepare

// The log content of a node: what the preparation messages show of it.
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <array>
#include <string>
#include <string_view>

#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/log/log.h"
#include "source/template/steps.h"
#include "source/util/id.h"

namespace zarn::prepare {
namespace {

constexpr std::size_t kMaxShortContent = 9;
constexpr std::string_view kCutMark = "...";

constexpr std::array<bool, 256> kLogWhiteSpace = [] {
  std::array<bool, 256> table{};
  for (const unsigned char c : {' ', '\t', '\n', '\f', '\r'}) table[c] = true;
  return table;
}();

bool isLogWhiteSpace(char c) { return kLogWhiteSpace[static_cast<unsigned char>(c)]; }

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

}  // namespace

void appendRenderedNode(const html::HtmlNode& node, std::size_t byteLimit, std::string& out) {
  // A text that is only a few bytes long may sit in an element that holds a
  // whole page: only the bytes wanted are rendered.
  html::RenderPrefix(node, byteLimit + 1, out);
}

std::string renderNode(const html::HtmlNode& node, std::size_t byteLimit) {
  std::string out;
  appendRenderedNode(node, byteLimit, out);
  return out;
}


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
  const std::size_t byteLimit = kMaxLogContent - out.size();
  const std::size_t prefix = out.size();
  appendRenderedNode(node, byteLimit, out);
  if (util::DrawingPlaceholders() && out.find('\0') <= kMaxLogContent) {
    // Where the node shows placeholder ids within the cut, the real ids may
    // be shorter or longer: the cut waits for them, with bytes to spare.
    // Rendered again for that, so that the many log contents without
    // placeholders are rendered only as far as the cut looks.
    const std::size_t spareLimit = byteLimit + kPlaceholderMargin;
    out.resize(prefix);
    appendRenderedNode(node, spareLimit, out);
    // Rendered whole when it stopped short of spareLimit + 1 bytes.
    deferLogContent(out, out.size() - prefix <= spareLimit);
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

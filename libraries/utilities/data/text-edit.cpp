/*
 * Edits UTF-8 text for the string commands, taking views and returning newly built strings or
 * lists. Work on characters goes through text::DecodeUtf8, which moves a position forward, while
 * searching, tag removal and substrings work on bytes. Functions whose output depends on a count
 * or on argument text first compute the size, test it with fitsResult and only then allocate.
 * Where a function makes two passes, both must step through the text identically, or the size no
 * longer matches what is written.
 */
#include "libraries/utilities/data/text-edit.h"

#include <algorithm>

#include "libraries/utilities/data/util.h"
#include "libraries/utilities/text/text.h"

namespace zarn::data {
namespace {

// Appends the character at `position` (advancing it) with `mapping`
// applied; a byte that is no valid UTF-8 is copied unchanged.
template <class Mapping>
char32_t appendMapped(std::string& out, std::string_view text, std::size_t& position, Mapping mapping) {
  const std::size_t start = position;
  const char32_t character = text::DecodeUtf8(text, position);
  // A replacement character can also be genuine input, where it takes three bytes. Having advanced
  // by just one byte is what marks an invalid byte, which is then copied raw instead of growing to
  // three.
  if (character == text::kReplacementCharacter && position == start + 1) {
    out += text[start];
  } else {
    text::AppendUtf8(out, mapping(character));
  }
  // Returns the character before mapping, so upperWords can test what the input held.
  return character;
}

char32_t same(char32_t character) { return character; }
char32_t upper(char32_t character) { return text::ToUpper(character); }

// The number of characters (invalid bytes count one each).
std::size_t countCharacters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t position = 0; position < text.size(); ++count) text::DecodeUtf8(text, position);
  return count;
}

}  // namespace

std::string upperFirst(std::string_view text) {
  std::string out;
  // The upper case form may need more bytes than the original; the extra room is only a hint, as
  // the string still grows if needed.
  out.reserve(text.size() + 2);
  std::size_t position = 0;
  if (!text.empty()) appendMapped(out, text, position, upper);
  out += text.substr(position);
  return out;
}

std::string upperWords(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Only a space starts a new word, so "a-b c" becomes "A-b C". Several spaces in a row keep the
  // flag set until the next character.
  bool wordStart = true;
  std::size_t position = 0;
  while (position < text.size()) {
    const char32_t character =
        wordStart ? appendMapped(out, text, position, upper) : appendMapped(out, text, position, same);
    wordStart = character == ' ';
  }
  return out;
}

// A single pass over the input means the ampersands written here are not escaped again, though one
// already in the text is. Going byte by byte is fine for UTF-8, since the bytes of multi-byte
// characters never equal these ASCII characters.
std::string escapeSpecialChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string stripTags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t open = text.find('<', position);
    // Without a "<" the search for ">" is skipped and close becomes npos too, so one test covers
    // both cases: "a<b>c<d" gives "ac<d".
    const std::size_t close = open == std::string_view::npos ? open : text.find('>', open + 1);
    if (close == std::string_view::npos) {
      // Without a later ">" no "<" from here on starts a tag.
      out += text.substr(position);
      break;
    }
    out += text.substr(position, open - position);
    position = close + 1;
  }
  return out;
}

std::string reverseText(std::string_view text) {
  // Two passes instead of a list of characters: the first sizes the
  // result, the second writes every character from the back.
  std::size_t size = 0;
  std::string encoded;
  for (std::size_t position = 0; position < text.size();) {
    encoded.clear();
    text::AppendUtf8(encoded, text::DecodeUtf8(text, position));
    size += encoded.size();
  }
  std::string out(size, '\0');
  std::size_t end = size;
  for (std::size_t position = 0; position < text.size();) {
    encoded.clear();
    text::AppendUtf8(encoded, text::DecodeUtf8(text, position));
    // Both passes encode alike, so end reaches exactly 0. For "a", an invalid byte and "b", the
    // size is 1 + 3 + 1 = 5 and end moves to 4, 1 and 0.
    end -= encoded.size();
    out.replace(end, encoded.size(), encoded);
  }
  return out;
}

Result<DataValue::TextList> splitText(std::string_view text, std::string_view separator) {
  std::size_t pieces = 0;
  if (separator.empty()) {
    pieces = countCharacters(text);
  } else {
    // One more piece than separators: "a,,b" gives "a", "" and "b", and empty text gives one empty
    // piece. With an empty separator, empty text gives no pieces.
    pieces = 1;
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, at + separator.size())) {
      ++pieces;
    }
  }
  // Many tiny pieces cost more in string objects than in text, so each piece is charged for its
  // object besides the bytes of the text.
  if (!fitsResult(text.size(), pieces, sizeof(std::string))) return std::unexpected(resultTooLarge("split"));
  DataValue::TextList out;
  out.reserve(pieces);
  if (separator.empty()) {
    for (std::size_t position = 0; position < text.size();) {
      const std::size_t start = position;
      text::DecodeUtf8(text, position);
      out.emplace_back(text.substr(start, position - start));
    }
    return out;
  }
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    out.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  out.emplace_back(text.substr(start));
  return out;
}

Result<std::string> replaceAll(std::string_view text, std::string_view search, std::string_view replacement) {
  std::string out;
  if (search.empty()) {
    // One copy at the start and one after each character: "ab" with "-" becomes "-a-b-", three
    // copies.
    const std::size_t count = countCharacters(text) + 1;
    if (!fitsResult(text.size(), count, replacement.size())) {
      return std::unexpected(resultTooLarge("replace"));
    }
    out.reserve(text.size() + count * replacement.size());
    out += replacement;
    for (std::size_t position = 0; position < text.size();) {
      const std::size_t start = position;
      text::DecodeUtf8(text, position);
      out += text.substr(start, position - start);
      out += replacement;
    }
    return out;
  }
  std::size_t count = 0;
  for (std::size_t at = text.find(search); at != std::string_view::npos;
       at = text.find(search, at + search.size())) {
    ++count;
  }
  // Only a longer replacement can make the text grow, by the difference per match: 4 matches of 2
  // bytes replaced by 5 add 12. Testing the lengths first also keeps the unsigned subtraction from
  // wrapping.
  if (replacement.size() > search.size() &&
      !fitsResult(text.size(), count, replacement.size() - search.size())) {
    return std::unexpected(resultTooLarge("replace"));
  }
  std::size_t start = 0;
  for (std::size_t at = text.find(search); at != std::string_view::npos; at = text.find(search, start)) {
    out += text.substr(start, at - start);
    out += replacement;
    // Continues after the match in the input, so replaced text is not searched again, and "aa" is
    // found once in "aaa".
    start = at + search.size();
  }
  out += text.substr(start);
  return out;
}

namespace {

// Appends `count` copies of `piece` by doubling what is already written, so a
// short piece repeated millions of times costs a few large copies.
void appendRepeated(std::string& out, std::string_view piece, std::uint64_t count) {
  // A count of zero must leave here, because one copy is written before the loop.
  if (count == 0 || piece.empty()) return;
  const std::size_t start = out.size();
  // The product does not wrap because repeatText and padText pass their counts through fitsResult
  // first.
  const std::size_t total = piece.size() * static_cast<std::size_t>(count);
  out += piece;
  while (out.size() - start < total) {
    const std::size_t written = out.size() - start;
    // The last step is cut to what remains: a 2-byte piece repeated 5 times grows through 2, 4, 8
    // and 10 bytes.
    out.append(out, start, std::min(written, total - written));
  }
}

}  // namespace

Result<std::string> repeatText(std::string_view text, std::int64_t count) {
  // Zero and negative counts give empty text rather than an error, which also makes the unsigned
  // casts below valid.
  if (count <= 0 || text.empty()) return std::string();
  if (!fitsResult(0, static_cast<std::uint64_t>(count), text.size())) {
    return std::unexpected(resultTooLarge("strrepeat"));
  }
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(count));
  appendRepeated(out, text, static_cast<std::uint64_t>(count));
  return out;
}

Result<std::string> padText(std::string_view text, std::uint64_t count, std::string_view pad,
                            std::string_view side) {
  if (pad.empty()) return std::string(text);
  if (!fitsResult(text.size(), count, pad.size())) return std::unexpected(resultTooLarge("strpad"));
  std::uint64_t before = 0;
  std::uint64_t after = count;
  if (side == "left") {
    before = count;
    after = 0;
  } else if (side == "both") {
    // An odd count puts the extra copy after the text: 5 becomes 2 before and 3 after.
    before = count / 2;
    after = count - before;
  }
  std::string out;
  out.reserve(text.size() + static_cast<std::size_t>(count) * pad.size());
  appendRepeated(out, pad, before);
  out += text;
  appendRepeated(out, pad, after);
  return out;
}

// Offsets are bytes, so a start inside a multi-byte character cuts it. A negative start counts as
// 0, and one past the end gives empty text.
std::string substring(std::string_view text, std::int64_t start) {
  const auto size = static_cast<std::int64_t>(text.size());
  if (start < 0) start = 0;
  if (start > size) return {};
  return std::string(text.substr(static_cast<std::size_t>(start)));
}

std::string substring(std::string_view text, std::int64_t start, std::int64_t length) {
  const auto size = static_cast<std::int64_t>(text.size());
  if (start < 0) start = 0;
  if (start > size) return {};
  std::int64_t end = 0;
  // Saturates instead of wrapping: a huge length reads to the text's end.
  if (__builtin_add_overflow(start, length, &end)) end = length < 0 ? 0 : size;
  // Only an end below zero is counted from the back. For 10 bytes, start 2 and length -4 give end
  // -2, then 8, so bytes 2 to 7 are returned; start 5 and length -2 give end 3, before the start,
  // and so empty text.
  if (end < 0) end += size;
  if (end > size) end = size;
  if (start > end) return {};
  return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

}  // namespace zarn::data

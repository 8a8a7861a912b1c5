// The character check and the plain scalar scan go by blocks of bytes; here
// they meet a one-character-at-a-time reading of the same rules with every
// awkward piece at every offset of a block, in ASCII and in CJK text.
#include "libraries/utilities/yaml/block-scalars.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "libraries/utilities/text/text.h"
#include "libraries/utilities/yaml/block-reader.h"

namespace zarn::yaml {
namespace {

// Decodes one code point per step, with DecodeUtf8 moving `i` past what it read, so no block
// boundary plays a part. IsSubsetText must give the same answer, so a change to the accepted
// characters has to be made in both.
bool subsetByCharacters(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F) return false;
      ++i;
      continue;
    }
    const std::size_t start = i;
    const char32_t value = text::DecodeUtf8(text, i);
    // A U+FFFD that really stands in the text takes three bytes and is accepted; a length of one
    // marks an invalid sequence.
    if (value == text::kReplacementCharacter && i - start == 1) return false;
    if (value < 0xA0 || value == 0x2028 || value == 0x2029 || value == 0xFEFF || value == 0xFFFE ||
        value == 0xFFFF) {
      return false;
    }
  }
  return true;
}

// Follows the contract of ScanPlain byte by byte: `end` is written for Colon and Line and left
// alone for Declined. A "#" at `at` itself stays plain even after a blank, since the look back
// stops at the start.
PlainEnd plainByBytes(std::string_view text, std::size_t at, std::size_t& end) {
  std::size_t i = at;
  for (; i < text.size() && text[i] != '\n'; ++i) {
    if (text[i] == ':') {
      if (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\n') {
        end = i;
        return PlainEnd::Colon;
      }
      if (text[i + 1] == '\t') return PlainEnd::Declined;
    } else if (text[i] == '#' && i > at && (text[i - 1] == ' ' || text[i - 1] == '\t')) {
      return PlainEnd::Declined;
    }
  }
  if (i > at && (text[i - 1] == ' ' || text[i - 1] == '\t')) return PlainEnd::Declined;
  end = i;
  return PlainEnd::Line;
}

// Among the pieces, C2 85 (U+0085) is refused but C2 A0 (U+00A0) taken; E0 9F BF is overlong, ED
// A0 80 a surrogate, and F4 90 80 80 lies past U+10FFFF. The NUL is built by count, as a plain
// literal would end at it.
const std::vector<std::string> kPieces = {
    "\n",         "\t",         ": ",         ":x",         ":\t",         " #",         "#",
    "\r",         std::string(1, '\0'), "\x7F",     "\x1F",       "\xC2\x85",    "\xC2\xA0",  "\xC3\xA9",
    "\xC0\x80",   "\xC2",       "\xE2\x80\xA8", "\xE2\x80\xA9", "\xEF\xBB\xBF", "\xEF\xBF\xBE", "\xEF\xBF\xBF",
    "\xED\xA0\x80", "\xE0\x9F\xBF", "\xE3\x81",  "\xE3\x81\x82", "\xF0\x9F\x98\x80", "\xF4\x90\x80\x80", "\x80",
};

std::vector<std::string> texts() {
  std::vector<std::string> all;
  const std::string fillers[] = {"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ",
                                 "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3"
                                 "\x81\xA7\xE3\x81\x99\xE3\x80\x82\xE4\xB8\xAD\xE6\x96\x87"};
  for (const std::string& filler : fillers) {
    for (const std::string& piece : kPieces) {
      // The ASCII filler has 46 bytes, so `at` reaches 40; the CJK one has 33 and stops there. Its
      // characters take three bytes, so other offsets also cut a character in two before the
      // piece.
      for (std::size_t at = 0; at <= 40 && at <= filler.size(); ++at) {
        std::string text = filler.substr(0, at) + piece + filler;
        all.push_back(text);
        all.push_back(text.substr(0, at + piece.size()));  // the piece at the very end
      }
    }
    all.push_back(filler);
  }
  return all;
}

TEST(BlockScalarsTest, CharacterCheckAgreesWithOneCharacterAtATime) {
  for (const std::string& text : texts()) {
    EXPECT_EQ(IsSubsetText(text), subsetByCharacters(text)) << testing::PrintToString(text);
  }
}

TEST(BlockScalarsTest, PlainScanAgreesWithOneByteAtATime) {
  for (const std::string& text : texts()) {
    // ScanPlain counts its blocks from the start position, so 1 and 5 shift the pieces against
    // them.
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
      if (at > text.size()) continue;
      std::size_t end = 0;
      std::size_t expectedEnd = 0;
      const PlainEnd got = ScanPlain(text, at, end);
      const PlainEnd expected = plainByBytes(text, at, expectedEnd);
      ASSERT_EQ(got, expected) << testing::PrintToString(text) << " from " << at;
      // Declined leaves both ends at their initial 0, so there is no position to compare.
      if (got != PlainEnd::Declined) {
        EXPECT_EQ(end, expectedEnd) << testing::PrintToString(text) << " from " << at;
      }
    }
  }
}

}  // namespace
}  // namespace zarn::yaml

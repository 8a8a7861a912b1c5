/*
 * Tests UTF-8 decoding and encoding, character classes, case mapping, trimming and language tag
 * syntax. Most tests run a table of inputs written as raw bytes, so that broken sequences can be
 * spelled out next to valid ones. Trimming is also compared with a plain reference on random texts
 * and on single characters across Unicode, because its block-wise shortcuts must not change the
 * result. The tests share no state, and the random texts come from a fixed seed, so a failure
 * repeats.
 */
#include "libraries/utilities/text/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zarn::text {
namespace {

// Every character of `text` as decoded one after the other.
std::vector<char32_t> decodeAll(std::string_view text) {
  std::vector<char32_t> characters;
  // DecodeUtf8 moves the position on by at least one byte, even for a bad one, so the loop ends.
  std::size_t position = 0;
  while (position < text.size()) characters.push_back(DecodeUtf8(text, position));
  return characters;
}

TEST(Utf8, DecodesValidAndReplacesBadBytesOneAtATime) {
  constexpr char32_t kBad = kReplacementCharacter;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<char32_t> expected;
  };
  // A broken sequence costs one replacement per byte, not one in all: for E2 82 at the end, E2
  // fails for want of a third byte and advances by one, then 82 fails as a lone continuation byte.
  // The nul case passes its length, since a plain literal would stop at the nul.
  const Case cases[] = {
      {"ascii", "aZ", {'a', 'Z'}},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0xE9, 0x20AC, 0x1F600}},
      {"genuine replacement character", "\xEF\xBF\xBD", {kBad}},
      {"lowest and highest of each length",
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xF4\x8F\xBF\xBF",
       {0x80, 0x7FF, 0x800, 0x10FFFF}},
      {"lone continuation byte", "a\x80z", {'a', kBad, 'z'}},
      {"overlong two-byte form", "\xC0\xAF", {kBad, kBad}},
      {"overlong three-byte form", "\xE0\x80\xAF", {kBad, kBad, kBad}},
      {"surrogate", "\xED\xA0\x80", {kBad, kBad, kBad}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {kBad, kBad, kBad, kBad}},
      {"truncated at the end", "\xE2\x82", {kBad, kBad}},
      {"truncated before ascii", "\xE2\x82x", {kBad, kBad, 'x'}},
      {"invalid lead bytes", "\xF5\xFF", {kBad, kBad}},
      {"nul byte", std::string("a\0b", 3), {'a', 0, 'b'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeAll(c.bytes), c.expected) << c.name;
  }
}

TEST(Utf8, ValidityAgreesWithDecoding) {
  EXPECT_TRUE(IsValidUtf8(""));
  // EF BF BD is a real U+FFFD and stays valid: it decodes in three bytes, while the replacement
  // for a bad byte advances by one.
  EXPECT_TRUE(IsValidUtf8("plain \xC3\xA9 \xEF\xBF\xBD \xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsValidUtf8("a\x80"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));
  EXPECT_FALSE(IsValidUtf8("\xC3"));
}

TEST(Utf8, AppendEncodesEveryLengthAndReplacesNonCharacters) {
  std::string out;
  // One character for each encoded length, from one byte to four.
  for (const char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}) AppendUtf8(out, c);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  out.clear();
  // A surrogate and a value past U+10FFFF have no encoding, so each is written as the three bytes
  // of U+FFFD.
  AppendUtf8(out, 0xD800);
  AppendUtf8(out, 0x110000);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Unicode, CaseMappingIsSimpleAndCoversWholeCharacters) {
  EXPECT_EQ(ToUpper("\xC3\xA9lan"), "\xC3\x89LAN");  // élan
  EXPECT_EQ(ToLower("\xC3\x89LAN"), "\xC3\xA9lan");
  EXPECT_EQ(ToUpper("stra\xC3\x9F"
                    "e"),
            "STRA\xC3\x9F"
            "E");                                              // ß has no one-to-one upper case
  // Mapping can change the length of the text: three bytes become one here, so the output size
  // cannot be taken from the input.
  EXPECT_EQ(ToLower("\xE2\x84\xAA"), "k");                     // KELVIN SIGN
  EXPECT_EQ(ToUpper("\xCE\xB1\xCF\x89"), "\xCE\x91\xCE\xA9");  // Greek alpha, omega
  EXPECT_EQ(ToLower("A\x80Z"), "a\xEF\xBF\xBDz");              // bad byte replaced
  EXPECT_EQ(ToUpper(U'\u00E9'), U'\u00C9');
  EXPECT_EQ(ToLower(U'\u00C9'), U'\u00E9');
  // A single value outside Unicode comes back unchanged; replacement by U+FFFD happens only when
  // text is decoded or encoded.
  EXPECT_EQ(ToUpper(char32_t{0x110000}), char32_t{0x110000});
}

TEST(Unicode, LettersAreCategoryL) {
  // These cover all five letter categories: upper, lower and title case (U+01C5), modifier
  // (U+02B0) and other letters.
  for (const char32_t c : {U'a', U'Z', U'\u00E9', U'\u01C5', U'\u02B0', U'\u05D0', U'\u4E2D'}) {
    EXPECT_TRUE(IsLetter(c)) << static_cast<unsigned>(c);
  }
  // Near misses: a combining accent is a mark, U+2167 is a letter-like number, and a surrogate is
  // no character at all.
  for (const char32_t c : {U'1', U' ', U'_', U'\u0301', U'\u2167', U'\U0001F600', char32_t{0xD800}}) {
    EXPECT_FALSE(IsLetter(c)) << static_cast<unsigned>(c);
  }
}

TEST(Unicode, WhiteSpaceIsExactlyThePropertyList) {
  const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                             0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                             0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // Counting over the whole range and then checking each listed character proves the set exact: 25
  // hits in all, and the 25 listed are among them.
  int count = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (IsWhiteSpace(c)) ++count;
  }
  EXPECT_EQ(count, 25);
  for (const char32_t c : spaces) EXPECT_TRUE(IsWhiteSpace(c)) << static_cast<unsigned>(c);
  // Look-alikes that are not White_Space: zero-width space, Mongolian vowel
  // separator, byte order mark, U+001C.
  for (const char32_t c : {0x200B, 0x180E, 0xFEFF, 0x1C}) EXPECT_FALSE(IsWhiteSpace(c));
}

TEST(Unicode, TrimRemovesWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"  a b  ", "a b"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},              // no-break space, ideographic space
      {"\xE2\x80\xA8\xC2\x85x\xE2\x80\xAF", "x"},  // line separator, NEL, narrow no-break space
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero-width space stays
      {"\x80 x \xA0", "\x80 x \xA0"},                              // bad bytes are not white space
      {" \xC3\xA9 ", "\xC3\xA9"},
      {"\xE3\x80\x80", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimWhiteSpace(c.input), c.expected) << c.input;
  }
  const std::string text = "  view ";
  const std::string_view trimmed = TrimWhiteSpace(text);
  // The result must be a view into the text, two bytes in, and not a copy.
  EXPECT_EQ(trimmed.data(), text.data() + 2);
}

// Texts of up to 70 bytes made of ASCII white space (the vertical tab
// too), letters, other white space and broken sequences, against a trim
// one character at a time from both ends: long runs are skipped by blocks
// without changing where the text starts and ends.
TEST(Unicode, TrimSameAsOneCharacterAtATime) {
  // The same trim without the 16-byte blocks and without the lead byte shortcut, so each character
  // is decoded in full.
  const auto reference = [](std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t next = start;
      if (!IsWhiteSpace(DecodeUtf8(text, next))) break;
      start = next;
    }
    std::size_t end = text.size();
    while (end > start) {
      // Steps back over at most two continuation bytes, enough for the longest white space: for E3
      // 80 80 it stops at E3.
      std::size_t lead = end - 1;
      while (lead > start && end - lead < 3 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
      std::size_t next = lead;
      const char32_t character = DecodeUtf8(text.substr(0, end), next);
      // If decoding does not stop exactly at the end, the last byte belongs to no whole character.
      // For "a" followed by A0, the walk goes back to "a", which ends one byte early, so the trim
      // stops.
      if (next != end || !IsWhiteSpace(character)) break;
      end = lead;
    }
    return text.substr(start, end - start);
  };
  // The first seven pieces are ASCII white space, with the space listed twice to make it more
  // frequent; the other ten are the rest. Neighbouring pieces may join into a new character, such
  // as E3 80 followed by A0.
  const std::string pieces[] = {" ",
                                " ",
                                "\t",
                                "\n",
                                "\v",
                                "\f",
                                "\r",
                                "a",
                                "\xC2\xA0",
                                "\xE3\x80\x80",
                                "\xA0",
                                "\xE3\x80",
                                "\xE2\x80\xA8",
                                "\xE1\x9A\x80",
                                "\xE6\x97\xA5",
                                "\xE3\x80\x82",
                                "\xC3\xA9"};
  std::mt19937 random(3);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Target lengths run from 0 to 70, so texts fall on both sides of several 16-byte block
    // borders.
    const std::size_t length = static_cast<std::size_t>(round % 71);
    // Mostly white space, as around the texts of a page.
    while (text.size() < length) {
      // Picks 0 to 13 of 20 give white space, 70 percent, and pick % 7 hits each of the first
      // seven pieces equally often.
      const unsigned pick = random() % 20;
      text += pick < 14 ? pieces[pick % 7] : pieces[7 + random() % 10];
    }
    const std::string_view trimmed = TrimWhiteSpace(text);
    const std::string_view expected = reference(text);
    // Comparing the pointer as well as the size also pins down where an empty result lies.
    ASSERT_EQ(trimmed.data(), expected.data()) << testing::PrintToString(text);
    ASSERT_EQ(trimmed.size(), expected.size()) << testing::PrintToString(text);
  }
  // Every character alone, and between letters: trimmed away exactly when
  // it is white space.
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    // AppendUtf8 would write a surrogate as U+FFFD, so the check would be about another character.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string character;
    AppendUtf8(character, c);
    ASSERT_EQ(TrimWhiteSpace(character).empty(), IsWhiteSpace(c)) << static_cast<unsigned>(c);
    const std::string between = "a" + character + "b";
    ASSERT_EQ(TrimWhiteSpace(between), between) << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace zarn::text

namespace zarn::text {
namespace {

TEST(LanguageTag, WellFormedSyntax) {
  // Some rejected tags differ from a good one in a single rule: a subtag has at most eight
  // characters, an extension subtag at least two (so "en-a-b" fails), and a singleton such as "u"
  // or "x" needs something after it.
  const std::pair<std::string_view, bool> cases[] = {
      {"en", true},
      {"de-CH", true},
      {"zh-Hant-TW", true},
      {"zh-yue-HK", true},
      {"sr-Latn-RS", true},
      {"es-419", true},
      {"sl-rozaj-biske", true},
      {"de-CH-1901", true},
      {"en-US-u-ca-gregory-x-private", true},
      {"x-whatever", true},
      {"EN-gb", true},
      {"i-klingon", true},
      {"tlh", true},
      {"", false},
      {"e", false},
      {"../x", false},
      {"en/../..", false},
      {"en-", false},
      {"-en", false},
      {"en--US", false},
      {"en_US", false},
      {"abcdefghi", false},
      {"en-US-u", false},
      {"en-x", false},
      {"en-x-toolongvalue", false},
      {"1en", false},
      {"en-a-b", false},
      {"de\xc3\xa9", false},
  };
  for (const auto& [tag, wellFormed] : cases) EXPECT_EQ(IsWellFormedLanguageTag(tag), wellFormed) << tag;
}

}  // namespace
}  // namespace zarn::text

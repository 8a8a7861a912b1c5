// The emitter chooses a text's style from one pass over blocks of bytes;
// here that choice and the bytes written meet a one-character-at-a-time
// reading of the same rules, with every awkward piece at every offset of a
// block, in ASCII and in CJK text, and at the end.
#include "libraries/utilities/yaml/scalar-style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/utilities/text/text.h"
#include "libraries/utilities/yaml/awkward-texts.h"
#include "libraries/utilities/yaml/yaml.h"

namespace zarn::yaml {
namespace {

constexpr std::string_view kWords[] = {
    "~",  "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE",
    "y",  "Y",    "yes",  "Yes",  "YES",  "n",    "N",    "no",    "No",    "NO",
    "on", "On",   "ON",   "off",  "Off",  "OFF",  "<<",   "=",
};

bool isWord(std::string_view text) {
  return std::find(std::begin(kWords), std::end(kWords), text) != std::end(kWords);
}

bool numberLed(std::string_view text) {
  return !text.empty() &&
         ((text[0] >= '0' && text[0] <= '9') || text[0] == '+' || text[0] == '-' || text[0] == '.');
}

bool escaped(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

// The style rules, one character at a time. The number forms are left to
// ReadsAsNonText, which reads them one character at a time too.
TextStyle styleByCharacters(std::string_view text) {
  if (text.empty()) return TextStyle::DoubleQuoted;
  bool escape = false;
  bool tab = false;
  bool lineBreak = false;
  bool plain = std::string_view("-?:,[]{}#&*!|>'\"%@` \t").find(text.front()) == std::string_view::npos &&
               std::string_view(" \t:").find(text.back()) == std::string_view::npos &&
               !text.starts_with("...");
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = text::DecodeUtf8(text, i);
    if (c == text::kReplacementCharacter && i - start == 1) escape = true;
    if (escaped(c)) escape = true;
    if (c == '\n') lineBreak = true;
    if (c == '\t') tab = true;
    const bool blankAfter = i < text.size() && (text[i] == ' ' || text[i] == '\t');
    const bool blankBefore = start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t');
    if ((c == ':' && blankAfter) || (c == '#' && blankBefore)) plain = false;
  }
  if (escape) return TextStyle::DoubleQuoted;
  if (lineBreak) {
    const bool onlyBreaks = std::all_of(text.begin(), text.end(), [](char c) { return c == '\n'; });
    return onlyBreaks ? TextStyle::DoubleQuoted : TextStyle::Literal;
  }
  if ((tab && !plain) || isWord(text) || (numberLed(text) && ReadsAsNonText(text)))
    return TextStyle::DoubleQuoted;
  return plain ? TextStyle::Plain : TextStyle::SingleQuoted;
}

std::string doubleQuotedByCharacters(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = text::DecodeUtf8(text, i);
    char hex[16];
    switch (c) {
      // clang-format off
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\v': out += "\\v"; break;
      case '\f': out += "\\f"; break;
      case 0x1B: out += "\\e"; break;
      case 0x85: out += "\\N"; break;
      case 0x2028: out += "\\L"; break;
      case 0x2029: out += "\\P"; break;
      // clang-format on
      default:
        if (escaped(c)) {
          std::snprintf(hex, sizeof hex, c <= 0xFF ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(c));
          out += hex;
        } else if (c == text::kReplacementCharacter && i - start == 1) {
          text::AppendUtf8(out, c);
        } else {
          out.append(text.substr(start, i - start));
        }
    }
  }
  return out + "\"";
}

std::string flowByCharacters(std::string_view text, TextStyle style) {
  switch (style) {
    case TextStyle::Plain:
      return std::string(text);
    case TextStyle::SingleQuoted: {
      std::string out = "'";
      for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
      return out + "'";
    }
    case TextStyle::DoubleQuoted:
    case TextStyle::Literal:
      break;
  }
  return doubleQuotedByCharacters(text);
}

// Pieces beyond the awkward ones: every kind of invalid or escaped UTF-8
// sequence, and the blanks next to a colon or a hash.
const std::vector<std::string> kMorePieces = {
    ":\t",
    "\t#",
    "a: b",
    std::string(1, '\0'),
    "\x1B",
    "\x1F",
    "\xC2\xA0",
    "\xC2\x9F",
    "\xC0\x80",
    "\xC1\xBF",
    "\xC2",
    "\x80",
    "\xBF",
    "\xE2\x80\xA9",
    "\xE2\x80\x94",
    "\xEF\xBF\xBE",
    "\xEF\xBF\xBF",
    "\xEF\xBF\xBD",
    "\xEF\xBC\x8C",
    "\xED\xA0\x80",
    "\xED\x9F\xBF",
    "\xE0\x9F\xBF",
    "\xE0\xA0\x80",
    "\xE3\x81",
    "\xF0\x8F\xBF\xBF",
    "\xF4\x90\x80\x80",
    "\xF4\x8F\xBF\xBF",
    "\xF5\x80\x80\x80",
    "\xFF",
    "\xF0\x9F\x98",
};

std::vector<std::string> texts() {
  std::vector<std::string> pieces(std::begin(kAwkwardPieces), std::end(kAwkwardPieces));
  pieces.insert(pieces.end(), kMorePieces.begin(), kMorePieces.end());
  const std::string fillers[] = {
      "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3"
      "\x81\xA7\xE3\x81\x99\xE3\x80\x82\xE4\xB8\xAD\xE6\x96\x87",
      "Z\xC3\xBCrich \xE2\x80\x93 \xC2\xAB Gr\xC3\xB6\xC3\x9F"
      "e \xC2\xBB "
      "\xE2\x80\x9Cx\xE2\x80\x9D\xEF\xBC\x8C\xE3\x80\x81\xCE\xB1\xD0\xB6 end"};
  std::vector<std::string> all;
  for (const std::string& filler : fillers) {
    for (const std::string& piece : pieces) {
      for (std::size_t at = 0; at <= 40 && at <= filler.size(); ++at) {
        const std::string text = filler.substr(0, at) + piece + filler;
        all.push_back(text);
        all.push_back(text.substr(0, at + piece.size()));  // the piece at the very end
        all.push_back(text.substr(at));                    // the piece at the start
      }
    }
    all.push_back(filler);
  }
  // Long texts: a simple key ends within 1000 characters.
  std::string longText;
  for (int k = 0; k < 30; ++k) longText += fillers[k % 3];
  for (const std::string& piece : pieces) {
    all.push_back(longText.substr(0, 990) + piece);
    all.push_back(longText + piece + longText);
  }
  for (const std::string_view word : kWords) all.emplace_back(word);
  std::mt19937 random(20261221);
  for (int round = 0; round < 3000; ++round) all.push_back(AwkwardText(random, 6));
  return all;
}

// Each text sits in a buffer of its own size, so that under the address
// sanitizer a look one byte past the end fails the test.
TEST(ScalarStyleTest, StyleAgreesWithOneCharacterAtATime) {
  for (const std::string& text : texts()) {
    const std::vector<char> exact(text.begin(), text.end());
    const std::string_view view(exact.data(), exact.size());
    EXPECT_EQ(ChooseTextStyle(view), styleByCharacters(text)) << testing::PrintToString(text);
  }
}

// The word check goes by packed numbers; every word, its neighbours by one
// character and its prefixes must come out as the list says.
TEST(ScalarStyleTest, NonTextWordsAgreeWithTheList) {
  std::vector<std::string> near;
  for (const std::string_view word : kWords) {
    for (std::size_t k = 0; k <= word.size(); ++k) {
      near.emplace_back(word.substr(0, k));
      for (const char c : {'a', 'E', 'o', 's', '~', '\0', '\x80'}) {
        std::string changed(word);
        if (k < word.size()) changed[k] = c;
        near.push_back(changed);
        near.push_back(std::string(word) + c);
      }
    }
  }
  for (const std::string& text : near) {
    if (numberLed(text)) continue;
    EXPECT_EQ(ReadsAsNonText(text), text.empty() || isWord(text)) << testing::PrintToString(text);
  }
}

// The bytes the emitter writes for a value, an item, a key and a text
// alone, against the style read one character at a time.
TEST(ScalarStyleTest, WrittenBytesAgreeWithOneCharacterAtATime) {
  for (const std::string& text : texts()) {
    const TextStyle style = styleByCharacters(text);
    const std::string flow = flowByCharacters(text, style);
    std::string out;
    Emitter value(out);
    value.BeginMapping();
    value.Key("k");
    value.Text(text);
    value.EndMapping();
    if (style == TextStyle::Literal) {
      ASSERT_TRUE(out.starts_with("k: |")) << testing::PrintToString(text);
      auto document = Parse(out);
      ASSERT_TRUE(document) << out;
      const NodeId root = document->Root();
      ASSERT_EQ(document->Value(document->Children(root)[1]), text) << out;
    } else {
      ASSERT_EQ(out, "k: " + flow + "\n") << testing::PrintToString(text);
    }

    out.clear();
    Emitter item(out);
    item.BeginSequence();
    item.Text(text);
    item.EndSequence();
    if (style == TextStyle::Literal) {
      ASSERT_TRUE(out.starts_with("- |")) << testing::PrintToString(text);
    } else {
      ASSERT_EQ(out, "- " + flow + "\n") << testing::PrintToString(text);
    }

    const std::string quoted =
        flowByCharacters(text, style == TextStyle::Literal ? TextStyle::DoubleQuoted : style);
    out.clear();
    Emitter alone(out);
    alone.Text(text);
    ASSERT_EQ(out, quoted + "\n") << testing::PrintToString(text);

    out.clear();
    Emitter key(out);
    key.BeginMapping();
    key.Key(text);
    key.Null();
    key.EndMapping();
    ASSERT_EQ(out, quoted.size() > 1000 ? "? " + quoted + "\n: null\n" : quoted + ": null\n")
        << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace zarn::yaml

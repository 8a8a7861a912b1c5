#include "source/util/id.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "libraries/utilities/text/text.h"

namespace zarn::util {
namespace {

TEST(BuildTextKey, WorkedExamples) {
  const std::pair<std::string, std::string> cases[] = {
      {"Hello, World!", "hello-world"},
      {"myCamelCase", "my-camel-case"},
      {"aBC", "a-bc"},
      {"a - b", "a-b"},
      {"Read more ->", "read-more"},
      {"snake_case", "snake_case"},
      {"\xC3\x9C"
       "ber uns",
       "ber-uns"},  // Über uns
      {"100%", "100"},
      {"A", ""},
      {"--", ""},
      {"abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
      {"abcdefghijklmnopqrstu", "abcdefghijklmnopqrst-157825928"},
      {"Welcome to our website", "welcome-to-our-websi-2294545460"},
  };
  for (const auto& [text, key] : cases) {
    const auto built = BuildTextKey(text);
    ASSERT_TRUE(built) << text;
    EXPECT_EQ(*built, key) << text;
  }
}

TEST(BuildTextKey, EdgeCases) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"\xC3\xA9\xC3\xA8", ""},  // only non-ASCII letters
      {"!?", ""},
      {"\xE3\x80\x80 Hi \xC2\xA0", "hi"},  // Unicode white space trimmed
      {"a\xE2\x80\x83"
       "b",
       "a-b"},  // em space inside is a separator
      // Lower-casing comes before the filter: the Kelvin sign becomes "k".
      {"\xE2\x84\xAA"
       "elvin",
       "kelvin"},
      // Only an ASCII lower-case letter before an upper-case one splits.
      {"HTMLParser", "htmlparser"},
      {"iPhone 15", "i-phone-15"},
      {"x\xFFy", "x-y"},  // a bad byte is a separator
      {"__a__", "__a__"},
      {"a-_-b", "a-_-b"},
      {"Hello World", "hello-world"},
      {"hello   world!!!", "hello-world"},
      // A camel-case split needs an ASCII lower-case letter right before.
      {"a1B", "a1b"},
      {"a_B", "a_b"},
      {"a\xE2\x84\xAA", "ak"},  // the Kelvin sign is not an ASCII capital
      {"\xC3\xA9"
       "Bc",
       "bc"},
      {"a\xC3\x89"
       "b",
       "a-b"},
      // Characters without a key letter are separators: CJK, Cyrillic,
      // broken sequences, stray continuation bytes.
      {"abc\xE3\x80\x81"
       "def",
       "abc-def"},
      {"\xE6\x97\xA5\xE2\x84\xAA"
       "a",
       "ka"},
      {"\xD0\x9F\xD1\x80\xD0\xB8 world", "world"},
      {"\xE3\x81"
       "ab",
       "ab"},
      {"\xC3\xC4\xB0"
       "x",
       "ix"},  // a lone lead byte, then U+0130, which lower-cases to "i"
      {"a\xA9\xBF"
       "b",
       "a-b"},
      {"\xC4\xB0stanbul", "istanbul"},
  };
  for (const auto& [text, key] : cases) {
    const auto built = BuildTextKey(text);
    ASSERT_TRUE(built) << text;
    EXPECT_EQ(*built, key) << text;
  }
  // The hash is of the whole key before the cut, whatever the text held.
  EXPECT_EQ(BuildTextKey(" Caf\xC3\xA9 au lait, \xE2\x84\xAA\xC3\xA4se und Br\xC3\xB6"
                         "tchen! "),
            "caf-au-lait-k-se-und-" + hashString("caf-au-lait-k-se-und-br-tchen"));
  // A cut that ends in a hyphen gives two hyphens before the digits.
  EXPECT_EQ(BuildTextKey("abcdefghijklmnopqrs tuvwxyz"),
            "abcdefghijklmnopqrs--" + hashString("abcdefghijklmnopqrs-tuvwxyz"));
}

// The key of a text by the rules applied to the whole text first and cut
// after, one decoded and lower-cased character at a time.
std::string referenceKey(std::string_view input) {
  const std::string_view trimmed = text::TrimWhiteSpace(input);
  std::string key;
  bool separated = false;
  bool afterLower = false;
  for (std::size_t at = 0; at < trimmed.size();) {
    const char32_t lowered = text::ToLower(text::DecodeUtf8(trimmed, at));
    const char32_t original = static_cast<unsigned char>(trimmed[at - 1]) < 0x80
                                  ? static_cast<char32_t>(trimmed[at - 1])
                                  : U'\uFFFD';
    const bool upper = original >= 'A' && original <= 'Z';
    const bool keyCharacter =
        (lowered >= 'a' && lowered <= 'z') || (lowered >= '0' && lowered <= '9') || lowered == '_';
    if (upper && afterLower) separated = true;
    afterLower = original >= 'a' && original <= 'z';
    if (!keyCharacter) {
      separated = true;
      continue;
    }
    if (separated && !key.empty()) key += '-';
    separated = false;
    key += static_cast<char>(lowered);
  }
  if (key.size() < 2) return std::string();
  if (key.size() <= 20) return key;
  return key.substr(0, 20) + "-" + hashString(key);
}

// Random texts around the length where keys are cut and longer, against
// the rules applied to the whole text first and cut after: the cut, the
// hyphens next to it and the hash come out the same wherever they fall.
TEST(BuildTextKey, SameAsWholeKeyCutAfter) {
  const std::string pieces[] = {"ab", "c", "D", "Ef", " ", "  ", "-", "1", "_", "\xC3\xA9", "\xE2\x84\xAA",
                                "\xE6\x97\xA5", "x", "\xC4\xB0", "\xC4", "\xE2\x84", "\xE2"};
  std::mt19937 random(11);
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    // Around the cut and well past it, where the rest is hashed by blocks.
    const std::size_t length = round % 2 == 0 ? 10 + static_cast<std::size_t>(round % 25)
                                              : 30 + static_cast<std::size_t>(round % 97);
    while (text.size() < length) text += pieces[random() % std::size(pieces)];
    const auto built = BuildTextKey(text);
    ASSERT_TRUE(built) << text;
    ASSERT_EQ(*built, referenceKey(text)) << text;
  }
}

// Every character beyond ASCII, and every pair of bytes beyond ASCII
// (broken sequences among them), between two letters: the key is what
// lower-casing the decoded text gives (only U+0130 and the Kelvin sign
// lower-case into key characters).
TEST(BuildTextKey, EveryCharacterBeyondAscii) {
  const auto expected = [](std::string_view middle) {
    std::string key = "a";
    std::size_t at = 0;
    bool separated = false;
    while (at < middle.size()) {
      const char32_t lowered = text::ToLower(text::DecodeUtf8(middle, at));
      if ((lowered >= 'a' && lowered <= 'z') || lowered == '_' || (lowered >= '0' && lowered <= '9')) {
        if (separated) key += '-';
        separated = false;
        key += static_cast<char>(lowered);
      } else {
        separated = true;
      }
    }
    if (separated) key += '-';
    return key + "b";
  };
  const auto utf8 = [](char32_t c) {
    std::string out;
    if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
    return out;
  };
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string middle = utf8(c);
    ASSERT_EQ(*BuildTextKey("a" + middle + "b"), expected(middle)) << static_cast<unsigned>(c);
    // Also where the rest of a long key is taken by blocks.
    if (c < 0x3000 || c % 7 == 0) {
      const std::string text = "Long enough to be cut " + middle + middle + " and hashed" + middle + "x";
      ASSERT_EQ(*BuildTextKey(text), referenceKey(text)) << static_cast<unsigned>(c);
    }
  }
  for (int first = 0x80; first < 0x100; ++first) {
    for (int second = 0x80; second < 0x100; ++second) {
      const std::string middle = {static_cast<char>(first), static_cast<char>(second)};
      ASSERT_EQ(*BuildTextKey("a" + middle + "b"), expected(middle)) << first << " " << second;
    }
  }
}

TEST(HashString, IsFnv1aInDecimal) {
  EXPECT_EQ(hashString(""), "2166136261");
  EXPECT_EQ(hashString("a"), "3826002220");
  EXPECT_EQ(hashString("abcdefghijklmnopqrstu"), "157825928");
  EXPECT_EQ(hashString("welcome-to-our-website"), "2294545460");
}

TEST(InternalId, CountsUpFromId1000) {
  ResetInternalIdCounterForTesting();
  EXPECT_EQ(NewInternalId(), "id1000");
  EXPECT_EQ(NewInternalId(), "id1001");
  ResetInternalIdCounterForTesting(41);
  EXPECT_EQ(NewInternalId(), "id42");
  ResetInternalIdCounterForTesting();
}

// The element's attributes as "key=value" pairs joined by blanks.
std::string attributesOf(const html::HtmlNode& element) {
  std::string out;
  for (const html::Attribute& attribute : element.attributes()) {
    if (!out.empty()) out += ' ';
    out += std::string(attribute.key) + "=" + std::string(attribute.value);
  }
  return out;
}

TEST(GetOrCreateReference, KeepsOrAppendsTheReference) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::string reference;
    std::string after;
  };
  const Case cases[] = {
      {"hand-set value kept whatever it holds",
       {{"class", "x"}, {"data-zarn-reference", "My Id!"}},
       "Some text",
       "My Id!",
       "class=x data-zarn-reference=My Id!"},
      {"first of two is taken",
       {{"data-zarn-reference", "one"}, {"data-zarn-reference", "two"}},
       "t",
       "one",
       "data-zarn-reference=one data-zarn-reference=two"},
      {"missing: key appended at the end",
       {{"id", "p1"}},
       "Hello, World!",
       "hello-world",
       "id=p1 data-zarn-reference=hello-world"},
      {"empty: a second attribute appended",
       {{"data-zarn-reference", ""}},
       "Read more",
       "read-more",
       "data-zarn-reference= data-zarn-reference=read-more"},
      {"no usable key: empty attribute appended", {}, "A", "", "data-zarn-reference="},
  };
  for (const Case& c : cases) {
    html::Document document;
    html::HtmlNode* element = document.CreateElement("p");
    for (const auto& [key, value] : c.attributes) element->AppendAttribute(key, value);
    EXPECT_EQ(GetOrCreateReference(*element, c.text), c.reference) << c.name;
    EXPECT_EQ(attributesOf(*element), c.after) << c.name;
  }
}

TEST(GetOrCreateReference, IgnoresTheAttributeNamespace) {
  html::Document document;
  html::HtmlNode* element = document.CreateElement("a");
  element->AppendAttribute("data-zarn-reference", "linked", html::AttributeNamespace::XLink);
  EXPECT_EQ(GetOrCreateReference(*element, "other text"), "linked");
  EXPECT_EQ(element->attributes().size(), 1u);
}

TEST(GetOrCreateReference, DrawsNoInternalIdForAnEmptyKey) {
  ResetInternalIdCounterForTesting();
  html::Document document;
  html::HtmlNode* element = document.CreateElement("p");
  EXPECT_EQ(GetOrCreateReference(*element, "?"), "");
  EXPECT_EQ(NewInternalId(), "id1000");
  ResetInternalIdCounterForTesting();
}

}  // namespace
}  // namespace zarn::util

/*
 * Checks the rules for offered values, the walk over a page, message keys and language tags. The
 * walk test fills one page with every kind of record, compares the full visiting order, then
 * changes the values through a second walk. IsLanguageTag comes from messages.h and is tested here
 * as well.
 */
#include "source/translate/offers.h"

#include <gtest/gtest.h>

#include "libraries/utilities/json/json.h"
#include "source/translate/messages.h"

namespace zarn::translate {
namespace {

TEST(Offers, OnlyValuesWithALetterAreOffered) {
  // "6:00 to 18:00" passes because a single letter anywhere is enough, "Ü" and "日本" need the UTF-8
  // decoding, and the lone byte "\xff" is not valid UTF-8 and counts as no letter.
  const std::pair<std::string_view, bool> cases[] = {
      {"", false},      {"   ", false}, {"17 / 3", false}, {"2 17 ** 7", false},
      {"→ © …", false}, {"--", false},  {"a", true},       {"6:00 to 18:00", true},
      {"Ü", true},      {"日本", true}, {"x = 1", true},   {"\xff", false},
  };
  for (const auto& [value, offered] : cases) EXPECT_EQ(IsOffered(value), offered) << value;
}

TEST(Offers, EveryKindInFileOrderWithItsContextAndId) {
  types::PageData page;
  page.Title = "Home";
  // Given out of key order, yet description is expected before keywords. The author "42" has no
  // letter and must not show up.
  page.Meta = {{"keywords", "bread, harbour"}, {"description", "Fresh bread"}, {"author", "42"}};
  page.Images = {{"logo", "logo.png", "Our logo", ""}};
  page.Anchors = {{"start", "index.html", "en", "Start page"}};
  page.Text = {{"Welcome", "welcome"}, {"17", "id1000"}};
  // Keys in natural order: item2 before item10.
  page.Translations = {{"shop", "application/json",
                        json::Decode(R"({"item10": "Ten", "item2": "Two", "count": 3,
                                        "nested": {"list": ["One", "1"]}})")
                            .value()}};
  std::vector<std::string> seen;
  ForEachOffer(page, [&](const Offer& offer, std::string& value) {
    seen.push_back(std::string(offer.Context) + "|" + std::string(offer.Id) + "|" + value + "|" +
                   Reference("index.html", offer));
  });
  // Also left out are the image's empty title, the text "17", the number 3 under count and the
  // list item "1". The nested path shows the dots between keys and index.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "title||Home|index.html",
                      "meta description||Fresh bread|index.html",
                      "meta keywords||bread, harbour|index.html",
                      "image alt|logo|Our logo|index.html:logo",
                      "anchor title|start|Start page|index.html:start",
                      "|welcome|Welcome|index.html:welcome",
                      "translation item2|shop|Two|index.html:shop",
                      "translation item10|shop|Ten|index.html:shop",
                      "translation nested.list.0|shop|One|index.html:shop",
                  }));

  // The values are the page's own: a change reaches the page.
  ForEachOffer(page, [](const Offer&, std::string& value) { value = "[" + value + "]"; });
  EXPECT_EQ(page.Title, "[Home]");
  // Not offered, so the second walk passed it by and it has no brackets.
  EXPECT_EQ(page.Text[1].Text, "17");
  // Here item10 stands before item2, the reverse of the visiting order: the walk sorts its own
  // pointers and leaves the map's order alone.
  EXPECT_EQ(json::Encode(page.Translations[0].KeyValues).value(),
            R"({"count":3,"item10":"[Ten]","item2":"[Two]","nested":{"list":["[One]","1"]}})");
}

TEST(Offers, MessageKeysKeepContextsApart) {
  EXPECT_EQ(MessageKey("", "Home"), "Home");
  // A hex escape takes in every hex digit that follows. "H" is not one, so the escape ends after
  // 04; a word starting with A to F would need a split literal.
  EXPECT_EQ(MessageKey("title", "Home"), "title\x04Home");
  EXPECT_NE(MessageKey("title", "Home"), MessageKey("anchor title", "Home"));
}

TEST(Offers, PlainLanguageTags) {
  // The rejected tags each break one rule: "d" is too short, "1de" starts with a digit, "de-" and
  // "de@" end in an empty part, and "../x", "de/", "de fr" and "de.po" hold characters no part may
  // contain.
  const std::pair<std::string_view, bool> cases[] = {
      {"de", true},   {"pt_BR", true}, {"zh-Hans-CN", true}, {"sr@latin", true}, {"en", true},
      {"", false},    {"d", false},    {"../x", false},      {"de/", false},     {"de fr", false},
      {"de-", false}, {"-de", false},  {"de@", false},       {"1de", false},     {"de.po", false},
  };
  for (const auto& [tag, plain] : cases) EXPECT_EQ(IsLanguageTag(tag), plain) << tag;
}

}  // namespace
}  // namespace zarn::translate

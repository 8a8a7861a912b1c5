/*
 * Checks the writer, the key order, the reader and the content reset of the page data model
 * against fixed examples. Small helpers turn a result or its error into one string, so that a
 * single comparison covers success and failure alike. The writer tests compare exact bytes and in
 * places read the text back, since what is written must be readable again. The order tests call
 * the comparison directly, first on chosen pairs and then over every short key of a small
 * alphabet. The reader tests compare a short summary of each page, or the typed values where the
 * kind matters.
 */
#include "source/types/page-data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace zarn::types {
namespace {

// Gives the encoded text, or the message after "error: ", so a test that expects a failure
// compares strings just as one that expects a file does.
std::string write(const PageDataStorage& storage) {
  auto text = WritePageDataStorage(storage);
  return text ? *text : "error: " + text.error().message;
}

DataValue map(DataValue::Map entries) { return DataValue::TextMap(std::move(entries)); }

// `levels` maps nested under the key k, a text at the bottom.
DataValue nestedMaps(int levels) {
  // Built from the inside out: each round wraps the value so far in a new map. nestedMaps(0) is
  // the text leaf alone and nestedMaps(2) is {k: {k: leaf}}.
  DataValue value = DataValue::Text("leaf");
  for (int i = 0; i < levels; ++i) {
    DataValue::Map level;
    level.emplace("k", std::move(value));
    value = DataValue::TextMap(std::move(level));
  }
  return value;
}

TEST(PageDataWrite, ExampleEntry) {
  PageData page;
  page.Export = "en/index.html";
  page.Lang = "en";
  page.Title = "Home";
  page.Meta["description"] = "Start page";
  page.Images.push_back({"logologo-png", "logo.png", "Logo", ""});
  // TextRecord has its text first and its id second, unlike the other records with an id, so
  // swapping the two here would still compile.
  page.Text.push_back({"Welcome", "welcome"});
  const PageDataStorage storage{{"index.html", page}};
  const std::string expected =
      "index.html:\n"
      "    export: en/index.html\n"
      "    lang: en\n"
      "    title: Home\n"
      "    meta:\n"
      "        description: Start page\n"
      "    images:\n"
      "        - id: logologo-png\n"
      "          source: logo.png\n"
      "          alt: Logo\n"
      "          title: \"\"\n"
      "    anchors: []\n"
      "    text:\n"
      "        - text: Welcome\n"
      "          id: welcome\n"
      "    translations: []\n"
      "    modifications:\n"
      "        remove: []\n"
      "        add: []\n"
      "        attributes: []\n";
  EXPECT_EQ(write(storage), expected);
  // Reads the literal and not the writer's output, so the reader is checked against the layout
  // even when the writer's comparison above has failed.
  auto read = ReadPageDataStorage(expected);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, storage);
}

// The values are chosen for their quoting: a text that a plain scalar would turn into something
// else must come out quoted. The text 123 would read as an integer, 0.5 as a float, and #banner
// would start a comment.
TEST(PageDataWrite, EveryRecordAndValueKind) {
  PageData page;
  page.Export = "de/a.html";
  page.Lang = "de";
  page.Title = "yes";
  page.Meta = {{"keywords", "a, b"}, {"author", "Ann: the first"}};
  page.Anchors.push_back({"id1000", "https://example.org/#top", "de", ""});
  // A text with a line break is written as a block scalar. The header is |- because the text has
  // no line break at its end, and a bare | would add one on reading.
  page.Text.push_back({"first line\nsecond line", "id1001"});
  page.Text.push_back({"123", "id1002"});
  Translations block;
  block.Id = "strings";
  block.Type = "application/json";
  // The entries are given out of order on purpose. The output has item9 before item10, since digit
  // runs compare by value, and nested maps are sorted the same way, with a before b. The float 3.0
  // is written as 3, and empty containers inside a list stay on the line as {} and [].
  block.KeyValues = map({
      {"item10", DataValue::Integer(10)},
      {"item9", DataValue::Float(2.5)},
      {"flag", DataValue::Boolean(false)},
      {"none", DataValue::Null()},
      {"whole", DataValue::Float(3.0)},
      {"list", DataValue::FromList({DataValue::Text("x"), map({}), DataValue::FromList({})})},
      {"nested", map({{"b", DataValue::Text("0.5")}, {"a", DataValue::Text("plain")}})},
  });
  page.Translations.push_back(block);
  page.Modifications.Remove = {"#banner", ".ad"};
  page.Modifications.Add.push_back({"body", "<p>hi</p>"});
  page.Modifications.SetAttribute.push_back({"html", "data-x", "on"});
  // The second page is all defaults and shows that no key is left out: empty texts become "", the
  // empty meta {} and empty lists [], while modifications keeps its three keys.
  EXPECT_EQ(write({{"a.html", page}, {"b.html", PageData{}}}),
            "a.html:\n"
            "    export: de/a.html\n"
            "    lang: de\n"
            "    title: \"yes\"\n"
            "    meta:\n"
            "        author: 'Ann: the first'\n"
            "        keywords: a, b\n"
            "    images: []\n"
            "    anchors:\n"
            "        - id: id1000\n"
            "          href: https://example.org/#top\n"
            "          hreflang: de\n"
            "          title: \"\"\n"
            "    text:\n"
            "        - text: |-\n"
            "              first line\n"
            "              second line\n"
            "          id: id1001\n"
            "        - text: \"123\"\n"
            "          id: id1002\n"
            "    translations:\n"
            "        - id: strings\n"
            "          type: application/json\n"
            "          translations:\n"
            "              flag: false\n"
            "              item9: 2.5\n"
            "              item10: 10\n"
            "              list:\n"
            "                  - x\n"
            "                  - {}\n"
            "                  - []\n"
            "              nested:\n"
            "                  a: plain\n"
            "                  b: \"0.5\"\n"
            "              none: null\n"
            "              whole: 3\n"
            "    modifications:\n"
            "        remove:\n"
            "            - '#banner'\n"
            "            - .ad\n"
            "        add:\n"
            "            - selector: body\n"
            "              html: <p>hi</p>\n"
            "        attributes:\n"
            "            - selector: html\n"
            "              name: data-x\n"
            "              value: \"on\"\n"
            "b.html:\n"
            "    export: \"\"\n"
            "    lang: \"\"\n"
            "    title: \"\"\n"
            "    meta: {}\n"
            "    images: []\n"
            "    anchors: []\n"
            "    text: []\n"
            "    translations: []\n"
            "    modifications:\n"
            "        remove: []\n"
            "        add: []\n"
            "        attributes: []\n");
}

TEST(PageDataWrite, EmptyStorageAndNullBlock) {
  // An empty storage is written as an explicit empty mapping, not as an empty file, although the
  // reader takes both as no pages.
  EXPECT_EQ(write({}), "{}\n");
  auto empty = ReadPageDataStorage("{}\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  PageData page;
  page.Translations.push_back({"t", "", DataValue::Null()});
  // A block without a mapping is written as null and reads back the same.
  const std::string written = write({{"p", page}});
  // The leading spaces are part of the match: they place the key inside the list item, so the
  // outer translations key of the page cannot satisfy the search.
  EXPECT_NE(written.find("          translations: null\n"), std::string::npos);
  auto again = ReadPageDataStorage(written);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->at("p").Translations.at(0).KeyValues.IsNull());
}

TEST(PageDataWrite, RefusesWhatCannotBeReadBack) {
  // A block nested past the reader's depth limit would leave a data file
  // that no later run could read.
  PageData page;
  // Four levels lie around the block: the file's mapping, the page, the translations list and the
  // record. With 997 maps inside, that makes 1001, one more than the limit of 1000.
  page.Translations.push_back({"deep", "", nestedMaps(997)});
  EXPECT_EQ(write({{"p", page}}), "error: translations of deep nest deeper than 1000 levels");

  // Just inside the limit it is written and read back.
  page.Translations.clear();
  page.Translations.push_back({"fits", "", nestedMaps(996)});
  auto text = WritePageDataStorage({{"p", page}});
  ASSERT_TRUE(text) << text.error().message;
  auto read = ReadPageDataStorage(*text);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->at("p").Translations.at(0).KeyValues, page.Translations.at(0).KeyValues);

  // A dataset handle is refused for its kind and not for its depth, even though the map behind it
  // is empty. The message names the record by its id, h.
  page.Translations = {{"h", "", DataValue::DatasetHandle(std::make_shared<DataValue::Map>())}};
  EXPECT_EQ(write({{"p", page}}), "error: translations of h must be a map, not *map[string]interface {}");
}

// Upper case sorts before lower case because letters compare by code point, so Page1 comes ahead
// of a. The numbers then follow by value: 1, 2, 10, 11, 100.
TEST(PageDataWrite, PagesInNaturalOrder) {
  PageDataStorage storage;
  for (const char* key :
       {"page10.html", "page2.html", "Page1.html", "page1.html", "a.html", "page100.html", "page11.html"}) {
    // Empty pages keep ".html:" out of everything but the page keys, which the search below relies
    // on.
    storage[key] = PageData{};
  }
  std::string order;
  const std::string text = write(storage);
  // Finds the end of each page key in turn. The step of 7 is the length of ".html:\n", so the next
  // search starts on the following line.
  for (std::size_t at = 0; (at = text.find(".html:\n", at)) != std::string::npos; at += 7) {
    // The key starts after the line break before it, or at 0 for the first key, which has none
    // before it.
    const std::size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    order += text.substr(start, at - start) + " ";
  }
  EXPECT_EQ(order, "Page1 a page1 page2 page10 page11 page100 ");
}

struct OrderCase {
  const char* a;
  const char* b;
};

// Some pairs pin down the less obvious rules. x1 and x01 have equal values, so the shorter run is
// first, yet x01 is before x2 by value. In a- and aa the non-letter is first, but after a digit
// this turns round, so 1a is before both 1- and 10. The hyphen in file-2 is no minus sign, or
// file-10 would be first.
TEST(NaturalOrder, Pairs) {
  // Each pair in order: a sorts before b.
  const OrderCase cases[] = {
      {"a", "b"},
      {"B", "a"},
      {"a", "ab"},
      {"", "a"},
      {"page2", "page10"},
      {"page9", "page10"},
      {"x11", "x100"},
      {"x1", "x01"},
      {"x01", "x2"},
      {"a-", "aa"},
      {"-", "a"},
      {"1a", "1-"},
      {"1a", "10"},
      {"a1", "a1b"},
      {"v1.9", "v1.10"},
      {"a 2", "a 10"},
      {"\xC3\xA9", "\xC3\xBC"},
      {"z", "\xC3\xA9"},
      {"1", "\xC3\xA9"},
      {"file-2", "file-10"},
      {"img9.png", "img10.png"},
      {"99", "100"},
      {"a+", "a-"},
      {"a-", "a0"},
  };
  for (const OrderCase& c : cases) {
    // Both directions are checked, because a comparison that answers true both ways would pass the
    // first check and still break a sort.
    EXPECT_TRUE(NaturalLess(c.a, c.b)) << c.a << " < " << c.b;
    EXPECT_FALSE(NaturalLess(c.b, c.a)) << c.b << " < " << c.a;
  }
  // Equal keys must give false, as a strict order requires.
  EXPECT_FALSE(NaturalLess("same", "same"));
}

// Sorting needs a consistent order: over all short keys from a small
// alphabet, the comparison is irreflexive, asymmetric and transitive.
TEST(NaturalOrder, IsAStrictOrder) {
  // Two letters, one of them outside ASCII and two bytes long, two digits and a sign that is
  // neither. The 0 allows runs such as 01 and 001, which have the same value as 1 but differ in
  // length.
  const std::string alphabet[] = {"a", "0", "1", "-", "\xC3\xA9"};
  std::vector<std::string> keys{""};
  std::vector<std::string> layer{""};
  // Each round extends only the keys of the previous length by one character, giving 1 + 5 + 25 +
  // 125 = 156 keys with the empty one.
  for (int length = 1; length <= 3; ++length) {
    std::vector<std::string> next;
    for (const std::string& key : layer) {
      for (const std::string& c : alphabet) next.push_back(key + c);
    }
    // The new keys are copied into the full list before they are moved into layer; the other way
    // round, next could be left with nothing to copy.
    keys.insert(keys.end(), next.begin(), next.end());
    layer = std::move(next);
  }
  for (const std::string& a : keys) {
    ASSERT_FALSE(NaturalLess(a, a)) << a;
    for (const std::string& b : keys) {
      // Only ordered pairs go on to the innermost loop. A pair that compares false both ways is
      // not reported here, so this test does not prove that different keys always have an order
      // between them.
      if (!NaturalLess(a, b)) continue;
      ASSERT_FALSE(NaturalLess(b, a)) << a << " " << b;
      for (const std::string& c : keys) {
        if (NaturalLess(b, c)) {
          ASSERT_TRUE(NaturalLess(a, c)) << a << " < " << b << " < " << c;
        }
      }
    }
  }
}

// Sums up each page as key{export|lang|title|meta|counts}. The counts are single digits for
// images, anchors, text and translations in that order, so 2001 means two images and one
// translation. Modifications are left out, and the pages come in the map's byte order, not in the
// order of the file.
std::string read(std::string_view text) {
  auto storage = ReadPageDataStorage(text);
  if (!storage) return "error: " + storage.error().message;
  std::string out;
  for (const auto& [key, page] : *storage) {
    out += key + "{" + page.Export + "|" + page.Lang + "|" + page.Title + "|";
    for (const auto& [name, content] : page.Meta) out += name + "=" + content + ";";
    out += "|" + std::to_string(page.Images.size()) + std::to_string(page.Anchors.size()) +
           std::to_string(page.Text.size()) + std::to_string(page.Translations.size()) + "}";
  }
  return out;
}

// Text fields keep the scalar as it is spelled: 12 stays "12" and 1.50 keeps its last zero, while
// ~ gives an empty text. A ~ in a list still counts as an empty record, so [{id: i}, ~] makes two
// images. A quoted "<<" is an ordinary unknown key and is ignored, where a plain one would merge.
TEST(PageDataRead, Records) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"# nothing yet\n", ""},
      {"~\n", ""},
      {"index.html:\n", "index.html{||||0000}"},
      {"a.html:\nb.html: ~\n", "a.html{||||0000}b.html{||||0000}"},
      {"p:\n  title: 12\n  lang: true\n  export: ~\n", "p{|true|12||0000}"},
      {"p:\n  title: 1.50\n", "p{||1.50||0000}"},
      {"p:\n  title: |\n    kept\n", "p{||kept\n||0000}"},
      {"p:\n  unknown: [1, 2]\n  meta: {b: x, a: ~}\n", "p{|||a=;b=x;|0000}"},
      {"p: {images: [{id: i}, ~], anchors: ~, text: [], translations: [{}]}\n", "p{||||2001}"},
      {"p:\n  images:\n  - id: x\n    extra: {deep: [1]}\n", "p{||||1000}"},
      {"base: &b {title: shared}\ncopy: *b\n", "base{||shared||0000}copy{||shared||0000}"},
      // Merge keys: the mapping's own keys win, the earlier of merged ones wins.
      {"base: &b {title: shared, lang: de}\ncopy:\n  <<: *b\n  title: own\n",
       "base{|de|shared||0000}copy{|de|own||0000}"},
      {"a: &a {title: A}\nb: &b {title: B, lang: fr}\nc:\n  <<: [*a, *b]\n",
       "a{||A||0000}b{|fr|B||0000}c{|fr|A||0000}"},
      {"p:\n  meta: &m {author: me}\nq:\n  meta:\n    <<: *m\n    description: d\n",
       "p{|||author=me;|0000}q{|||author=me;description=d;|0000}"},
      {"p:\n  \"<<\": {title: x}\n", "p{||||0000}"},
      {"\xEF\xBB\xBFp: {title: T}\n", "p{||T||0000}"},
  };
  // The input is printed on failure, because the summary alone does not tell which case was read.
  for (const Case& c : cases) EXPECT_EQ(read(c.input), c.expected) << c.input;
}

// A data file in UTF-16 reads when a byte order mark says so, in either
// byte order; its texts come out as UTF-8.
TEST(PageDataRead, Utf16WithByteOrderMark) {
  // The two characters cover both UTF-16 forms: U+00FC is a single unit, while U+1F600 is the
  // surrogate pair D83D DE00, which has to be joined into one four-byte UTF-8 sequence.
  const std::u16string text = u"p: {title: \u00FCber \U0001F600}\n";
  std::string little = "\xFF\xFE";
  std::string big = "\xFE\xFF";
  for (const char16_t unit : text) {
    // The low byte goes first for little endian and the high byte first for big endian, matching
    // the mark each string starts with.
    little += static_cast<char>(unit & 0xFF);
    little += static_cast<char>(unit >> 8);
    big += static_cast<char>(unit >> 8);
    big += static_cast<char>(unit & 0xFF);
  }
  for (const std::string& input : {little, big}) {
    // The literal is split after \xBC because a hex escape takes every hex digit that follows, and
    // the b and e of "ber" would be read as part of it.
    EXPECT_EQ(read(input),
              "p{||\xC3\xBC"
              "ber \xF0\x9F\x98\x80||0000}");
  }
}

TEST(PageDataRead, Errors) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"- a\n", "yaml: line 1 column 1: the data file must be a mapping, not a list"},
      {"p: text\n", "yaml: line 1 column 4: p must be a mapping, not a text"},
      {"p:\n  title: [a]\n", "yaml: line 2 column 10: title must be a text, not a list"},
      {"p:\n  title: x\n  title: y\n", "yaml: line 3 column 3: duplicate key title"},
      {"p:\n  images: logo\n", "yaml: line 2 column 11: images must be a list, not a text"},
      {"p:\n  images: ['']\n", "yaml: line 2 column 12: images must be a mapping, not a text"},
      {"p:\n  meta:\n    description: {a: b}\n",
       "yaml: line 3 column 18: description must be a text, not a mapping"},
      {"p:\n  translations:\n    - translations: [1]\n",
       "yaml: line 3 column 21: translations must be a mapping, not a list"},
      {"p:\n  translations:\n    - translations: {a: !!int x}\n",
       "yaml: line 3 column 25: cannot read x as !!int"},
      {"p:\n  modifications: []\n", "yaml: line 2 column 18: modifications must be a mapping, not a list"},
      {"p:\n  modifications:\n    remove: [[a]]\n",
       "yaml: line 3 column 14: remove must be a text, not a list"},
      {"a: &a [x]\np:\n  <<: *a\n",
       "yaml: line 1 column 8: a merge key << needs a mapping or a list of mappings"},
      {"a: &a {}\np:\n  <<: *a\n  <<: *a\n", "yaml: line 4 column 3: duplicate key <<"},
      {"p:\n  title: \"open\n",
       "yaml: line 3 column 1: found unexpected end of stream (while scanning a quoted "
       "scalar at line 2 column 10)"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.input), std::string("error: ") + c.expected) << c.input;
}

// Unlike the page's text fields, these values take the type their spelling gives: 0x10 becomes the
// integer 16 and True a boolean. Quotes keep '7' a text, and yes is a text even without them.
TEST(PageDataRead, TranslationsKeepTheirTypes) {
  auto storage = ReadPageDataStorage(
      "p:\n"
      "    translations:\n"
      "        - id: t\n"
      "          type: application/json\n"
      "          translations:\n"
      "              int: 7\n"
      "              hex: 0x10\n"
      "              float: 2.5\n"
      "              inf: -.inf\n"
      "              bool: True\n"
      "              null: ~\n"
      "              quoted: '7'\n"
      "              word: yes\n"
      "              list: [1, a, {k: v}]\n"
      "              empty: {}\n");
  ASSERT_TRUE(storage) << storage.error().message;
  const DataValue& values = storage->at("p").Translations.at(0).KeyValues;
  // Stops the test here if the kind is wrong, since the lookups below need a map.
  ASSERT_EQ(values.kind(), DataValue::Kind::TextMap);
  const DataValue::Map& m = values.AsMap();
  EXPECT_EQ(m.at("int"), DataValue::Integer(7));
  EXPECT_EQ(m.at("hex"), DataValue::Integer(16));
  EXPECT_EQ(m.at("float"), DataValue::Float(2.5));
  EXPECT_EQ(m.at("inf"), DataValue::Float(-INFINITY));
  EXPECT_EQ(m.at("bool"), DataValue::Boolean(true));
  EXPECT_EQ(m.at("null"), DataValue::Null());
  EXPECT_EQ(m.at("quoted"), DataValue::Text("7"));
  EXPECT_EQ(m.at("word"), DataValue::Text("yes"));
  EXPECT_EQ(m.at("list"), DataValue::FromList({DataValue::Integer(1), DataValue::Text("a"),
                                               map({{"k", DataValue::Text("v")}})}));
  EXPECT_EQ(m.at("empty"), map({}));

  // The block's own keys are texts whatever they look like; a nested
  // mapping with keys that are not texts keeps that kind (JSON cannot hold
  // it), and merge keys merge at every depth.
  auto keys = ReadPageDataStorage(
      "p:\n"
      "    translations:\n"
      "        - id: t\n"
      "          translations:\n"
      "              1: one\n"
      "              nested: {1: a, true: b, ~: c}\n"
      "              texts: {'1': a, b: &m {x: 1}}\n"
      "              merged: {<<: *m, y: 2}\n");
  ASSERT_TRUE(keys) << keys.error().message;
  const DataValue& blockValues = keys->at("p").Translations.at(0).KeyValues;
  ASSERT_EQ(blockValues.kind(), DataValue::Kind::TextMap);
  EXPECT_EQ(blockValues.AsMap().at("1"), DataValue::Text("one"));
  const DataValue& nested = blockValues.AsMap().at("nested");
  // The keys 1, true and ~ are an integer, a boolean and a null, so the map becomes AnyMap and its
  // three entries stay apart. In texts the 1 is quoted, which is enough to keep that map a
  // TextMap.
  EXPECT_EQ(nested.kind(), DataValue::Kind::AnyMap);
  EXPECT_EQ(nested.AsMap().size(), 3u);
  EXPECT_EQ(blockValues.AsMap().at("texts").kind(), DataValue::Kind::TextMap);
  // The anchor m is set inside the texts entry just before, and its x: 1 is merged in beside the
  // map's own y: 2.
  EXPECT_EQ(blockValues.AsMap().at("merged"),
            map({{"x", DataValue::Integer(1)}, {"y", DataValue::Integer(2)}}));

  // A record without the translations key leaves KeyValues as Null, not as an empty map.
  auto absent = ReadPageDataStorage("p:\n    translations:\n        - id: t\n");
  ASSERT_TRUE(absent);
  EXPECT_TRUE(absent->at("p").Translations.at(0).KeyValues.IsNull());
}

// Every field that should be cleared is filled first, since one left empty would pass even if the
// reset skipped it.
TEST(PageDataReset, KeepsExportLangAndModifications) {
  PageData page;
  page.Export = "en/x.html";
  page.Lang = "en";
  page.Title = "t";
  page.Meta["author"] = "me";
  page.Images.push_back({"i", "s", "a", "t"});
  page.Anchors.push_back({"a", "h", "l", "t"});
  page.Text.push_back({"x", "y"});
  page.Translations.push_back({"t", "json", map({})});
  page.Modifications.Remove = {"p"};
  // Two pages, so that a reset that stops after the first entry is noticed.
  PageDataStorage storage{{"x.html", page}, {"y.html", page}};
  ResetContent(storage);
  for (const auto& [key, reset] : storage) {
    // Starts from a default page and sets only what must survive. The comparison covers all
    // fields, so content left behind in any of them fails the test.
    PageData expected;
    expected.Export = "en/x.html";
    expected.Lang = "en";
    expected.Modifications.Remove = {"p"};
    EXPECT_EQ(reset, expected) << key;
  }
}

}  // namespace
}  // namespace zarn::types

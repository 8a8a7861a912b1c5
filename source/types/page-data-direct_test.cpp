// The direct reader against the general one: on every file it takes it must
// give exactly the general reader's records; everything else it leaves to
// the general reader.
#include "source/types/page-data-direct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "source/types/page-data-generator.h"

namespace zarn::types {
namespace {

// Holds the direct reader of data files to the records of the general reader, and the reading in
// pieces to the reading of the whole text. The texts come from tables written by hand, from
// generated storages passed through WritePageDataStorage, and from such texts after damage() has
// edited them at random. What the writer produced must be taken by the direct reader, while a
// damaged text may be declined, so those tests count how often the comparison really ran. The
// random engines have constant seeds, which keeps their choices the same from run to run.
TEST(PageDataDirect, ReadsWrittenStoragesAsTheGeneralReader) {
  StorageGenerator generator(23);
  for (int round = 0; round < 600; ++round) {
    const std::string text = *WritePageDataStorage(generator.storage());
    const std::optional<PageDataStorage> direct = ReadPageDataStorageDirect(text);
    ASSERT_TRUE(direct.has_value()) << text;
    auto general = ReadPageDataStorageGeneral(text);
    ASSERT_TRUE(general) << general.error().message;
    ASSERT_EQ(*direct, *general) << text;
  }
}

TEST(PageDataDirect, HandWrittenFiles) {
  struct Case {
    std::string_view name;
    std::string_view text;
    // Whether the direct reader must give records; false means that it must return nullopt and
    // leave the text to the general reader.
    bool taken;
  };
  // Some rows differ by one detail of the reader. "title: 42" is copied as the text 42, while "a:
  // 1" under translations is resolved to a typed value. The key "1" is taken at the top of a
  // translation mapping but declined one level down, where the general reader would build another
  // kind of map. A quoted "" is no null, so it cannot stand for an empty translations mapping.
  const Case kCases[] = {
      {"empty file", "", true},
      {"empty storage", "{}\n", true},
      {"page without record", "a.html:\nb.html: ~\n", true},
      {"missing keys", "a.html:\n    title: T\n", true},
      {"null values",
       "a.html:\n    export:\n    lang: ~\n    meta: null\n    images:\n    modifications: ~\n", true},
      {"quoted keys and values",
       "\"a.html\":\n    'title': 'it''s'\n    \"lang\": \"d\\u00e9\"\n    meta:\n        \"x y\": \"\"\n",
       true},
      {"numbers and words stay texts", "a.html:\n    title: 42\n    lang: yes\n    export: 1e3\n", true},
      {"null items",
       "a.html:\n    images:\n        - ~\n        - id: i\n    modifications:\n        remove:\n            "
       "- ~\n"
       "            - \"\"\n",
       true},
      {"translation values resolved",
       "a.html:\n    translations:\n        - id: t\n          type: application/json\n          "
       "translations:\n"
       "              a: 1\n              b: -2.5\n              c: true\n              d: ~\n              "
       "e: '1'\n"
       "              f:\n                  - - x\n                  - {}\n                  - []\n"
       "              g: 0x1F\n              h: .inf\n",
       true},
      {"translation without mapping",
       "a.html:\n    translations:\n        - id: t\n          translations:\n", true},
      {"comments and blank lines", "# data\n\na.html:\n    # the title\n    title: T\n\n    lang: en\n",
       true},
      {"literal texts",
       "a.html:\n    text:\n        - text: |-\n              one\n\n              two\n          id: x\n"
       "        - text: |\n              clipped\n          id: y\n"
       "        - text: |4+\n\n                kept\n\n          id: z\n",
       true},
      {"tabs inside plain texts", "a.html:\n    title: a\tb\n    meta:\n        k\tx: c\t d\n", true},
      {"top-level translation keys that look like other types",
       "a.html:\n    translations:\n        - translations:\n              1: a\n              true: b\n",
       true},
      {"modifications",
       "a.html:\n    modifications:\n        remove:\n            - .ad\n        add:\n            - "
       "selector: body\n"
       "              html: <p>x</p>\n        attributes:\n            - selector: a\n              name: "
       "rel\n"
       "              value: nofollow\n",
       true},

      {"unknown page key", "a.html:\n    extra: 1\n    title: T\n", false},
      {"unknown record key", "a.html:\n    images:\n        - id: i\n          width: 3\n", false},
      {"duplicate page", "a.html: ~\na.html: ~\n", false},
      {"duplicate field", "a.html:\n    title: A\n    title: B\n", false},
      {"duplicate meta name", "a.html:\n    meta:\n        d: 1\n        d: 2\n", false},
      {"duplicate translation key",
       "a.html:\n    translations:\n        - translations:\n              k: 1\n"
       "              k: 2\n",
       false},
      {"list where a text belongs", "a.html:\n    title:\n        - x\n", false},
      {"mapping where a text belongs", "a.html:\n    title: {}\n", false},
      {"text where a list belongs", "a.html:\n    images: x\n", false},
      {"text where a page belongs", "a.html: x\n", false},
      {"quoted empty translations", "a.html:\n    translations:\n        - translations: \"\"\n", false},
      {"list of translations values", "a.html:\n    translations:\n        - translations: []\n", false},
      {"root list", "- a\n", false},
      {"alias", "a.html: &p\n    title: T\nb.html: *p\n", false},
      {"merge key of pages", "<<:\n    a.html: ~\n", false},
      {"merge key in meta", "a.html:\n    meta:\n        <<:\n            k: v\n", false},
      {"merge key in translations",
       "a.html:\n    translations:\n        - translations:\n              <<:\n                  k: v\n",
       false},
      {"nested translation key that is not a text",
       "a.html:\n    translations:\n        - translations:\n              k:\n                  1: v\n",
       false},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "a.html: ~\n",
       false},
  };
  for (const Case& c : kCases) {
    // Names the row in a failure; a failed ASSERT below also leaves the whole test, so later rows
    // do not run.
    SCOPED_TRACE(c.name);
    const std::optional<PageDataStorage> direct = ReadPageDataStorageDirect(c.text);
    // Nothing is asked of the general reader here, since declined texts include both readable
    // ones, such as an unknown page key, and wrong ones, such as a repeated field.
    if (!c.taken) {
      EXPECT_FALSE(direct.has_value());
      continue;
    }
    ASSERT_TRUE(direct.has_value());
    auto general = ReadPageDataStorageGeneral(c.text);
    ASSERT_TRUE(general) << general.error().message;
    EXPECT_EQ(*direct, *general);
  }
}

// What the direct reader declines, ReadPageDataStorage reads the general
// way, errors included.
TEST(PageDataDirect, DeclinedFilesReadTheGeneralWay) {
  // The direct reader gives up at "extra", so a title of T shows that the text was read again from
  // its start by the general reader, which passes over the unknown key.
  auto unknown = ReadPageDataStorage("a.html:\n    extra: 1\n    title: T\n");
  ASSERT_TRUE(unknown) << unknown.error().message;
  EXPECT_EQ(unknown->at("a.html").Title, "T");
  auto duplicate = ReadPageDataStorage("a.html:\n    title: A\n    title: B\n");
  ASSERT_FALSE(duplicate);
  // The direct reader has no error to report, just nullopt, so the message has to be the general
  // reader's own.
  EXPECT_EQ(duplicate.error().message,
            ReadPageDataStorageGeneral("a.html:\n    title: A\n    title: B\n").error().message);
}

// Up to three random edits of a data file's text: a byte changed, bytes
// dropped, a byte put in, a run of it copied in place and, with
// `repeatLines`, a line repeated at the start or the end (a page key met
// twice, in two pieces).
void damage(std::string& text, std::mt19937& random, bool repeatLines) {
  // Mostly characters with a meaning in YAML, so that one edit is likely to change the structure;
  // the NUL and the lone UTF-8 lead byte add bytes that do not belong in plain text.
  static constexpr char kBytes[] = {':', '-', ' ', '\n', '\t', '\'', '"', '&', '*', '!',  '|',   '>',
                                    '[', ']', '{', '}',  '#',  '\\', '~', '2', 'a', '\0', '\xC3'};
  // Counts down to 0 inclusive, so a draw of 2 makes three edits and a draw of 0 makes one. The
  // check for an empty text comes first because the position below is taken modulo the size.
  for (int edit = static_cast<int>(random() % 3); edit >= 0 && !text.empty(); --edit) {
    const std::size_t at = random() % text.size();
    // Without repeatLines the draw stays below 4, which keeps the line-repeating default case out
    // of reach.
    switch (random() % (repeatLines ? 5 : 4)) {
      case 0:
        text[at] = kBytes[random() % std::size(kBytes)];
        break;
      case 1:
        // Drops one to six bytes; erase stops at the end of the text when fewer are left.
        text.erase(at, 1 + random() % 6);
        break;
      case 2:
        text.insert(at, 1, kBytes[random() % std::size(kBytes)]);
        break;
      case 3:
        text.insert(at, text.substr(at, 1 + random() % 24));
        break;
      default: {
        // When `at` is itself a line break, the line after it is chosen: in "a: 1\nb: 2\n"
        // position 4 gives start 5 and the line "b: 2".
        const std::size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        // On a last line without a line break find returns npos, which min turns into the end of
        // the text.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start) + "\n";
        text.insert(random() % 2 == 0 ? text.size() : 0, line);
        break;
      }
    }
  }
}

// Damaged files: wherever the direct reader still takes one, the general
// reader must read the same records from it.
TEST(PageDataDirect, DamagedFilesDeclineOrAgree) {
  StorageGenerator generator(31);
  std::mt19937 random(13);
  int taken = 0;
  for (int round = 0; round < 2500; ++round) {
    std::string text = *WritePageDataStorage(generator.storage());
    if (text.size() < 2) continue;
    damage(text, random, false);
    const std::optional<PageDataStorage> direct = ReadPageDataStorageDirect(text);
    // Declining is a correct answer for a damaged text, so the round ends without a comparison.
    if (!direct) continue;
    ++taken;
    auto general = ReadPageDataStorageGeneral(text);
    // A text that the direct reader took but the general one refuses is a failure too: the direct
    // reader may not be the more lenient of the two.
    ASSERT_TRUE(general) << general.error().message << "\n" << text;
    ASSERT_EQ(*direct, *general) << text;
  }
  // Enough damaged files stay readable for the comparison to mean something.
  EXPECT_GT(taken, 200);
}

// Storages of up to a dozen pages, so that a text has cut points to choose.
PageDataStorage largerStorage(StorageGenerator& generator) {
  PageDataStorage storage;
  // A page whose key is already present stays behind in the temporary storage, so the first record
  // of a repeated name is kept.
  for (int i = 0; i < 4; ++i) storage.merge(generator.storage());
  return storage;
}

// The read in pieces gives exactly the read of the whole: the same records
// or the same error.
void expectSameRead(std::string_view text, std::size_t pieces) {
  // The baseline: CutPageData returns the text uncut for fewer than two pieces.
  auto whole = ReadPageDataStorage(text, 1);
  auto cut = ReadPageDataStorage(text, pieces);
  // A failed ASSERT leaves just this helper, so the calling loop goes on to its next text.
  ASSERT_EQ(whole.has_value(), cut.has_value()) << pieces << " pieces of\n" << text;
  if (whole) {
    ASSERT_EQ(*whole, *cut) << pieces << " pieces of\n" << text;
  } else {
    ASSERT_EQ(whole.error().message, cut.error().message) << pieces << " pieces of\n" << text;
  }
}

TEST(PageDataPieces, CutOnlyAtKeysAtColumnZero) {
  struct Case {
    std::string_view name;
    std::string_view text;
    // The expected pieces in order; put end to end they give the text again, as a cut drops no
    // bytes.
    std::vector<std::string_view> pieces;
  };
  // A "#" line cannot start a piece, so comments before a key go to the piece before it. A first
  // content line that is no key at column 0, such as "{}" or "---", leaves the text whole. The
  // byte order mark does not, because its first byte is above 0x7F and passes as the start of a
  // key.
  const Case kCases[] = {
      {"one page per piece", "a: 1\nb:\n    title: T\n\"c\": 3\n", {"a: 1\n", "b:\n    title: T\n", "\"c\": 3\n"}},
      {"comments stay with the page before", "# head\n\na: 1\n# b next\n\nb: 2\n",
       {"# head\n\na: 1\n# b next\n\n", "b: 2\n"}},
      {"no cut before items, flows, markers, directives and anchors",
       "a:\n- x\n{}\n---\n...\n%YAML 1.1\n&a b: 1\n*a\n? k\n: v\n'q': 1\n",
       {"a:\n- x\n{}\n---\n...\n%YAML 1.1\n&a b: 1\n*a\n? k\n: v\n", "'q': 1\n"}},
      {"no cut inside literal blocks", "a: |\n  x\n\n  y\nb: 1\n", {"a: |\n  x\n\n  y\n", "b: 1\n"}},
      {"a root flow mapping first", "{}\na: 1\nb: 2\n", {"{}\na: 1\nb: 2\n"}},
      {"an indented first key", "  a: 1\nb: 2\n", {"  a: 1\nb: 2\n"}},
      {"a document marker first", "---\na: 1\nb: 2\n", {"---\na: 1\nb: 2\n"}},
      {"a byte order mark first", "\xEF\xBB\xBF" "a: 1\nb: 2\n", {"\xEF\xBB\xBF" "a: 1\n", "b: 2\n"}},
      {"no line break at the end", "a: 1\nb: 2", {"a: 1\n", "b: 2"}},
      {"only comments", "# a\n# b\n", {"# a\n# b\n"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // These texts are shorter than 100 bytes, so the 99 share ends touch every offset and all
    // possible cuts are found; shares that lead to the same cut add no empty piece.
    EXPECT_EQ(CutPageData(c.text, 100), c.pieces);
    expectSameRead(c.text, 100);
  }
  // Fewer pieces asked for: cuts near the shares' ends, never more pieces.
  const std::string_view text = "a: 1\nb: 2\nc: 3\nd: 4\n";
  EXPECT_EQ(CutPageData(text, 1), std::vector<std::string_view>{text});
  // The text has 20 bytes, so the first share ends at 10, the start of "c". The search goes to
  // that line's break at 14 and cuts at the next key, at 15, which makes pieces of 15 and 5 bytes.
  EXPECT_EQ(CutPageData(text, 2), (std::vector<std::string_view>{"a: 1\nb: 2\nc: 3\n", "d: 4\n"}));
  EXPECT_LE(CutPageData(text, 3).size(), 3U);
}

// Texts where a piece boundary would change the reading if it were taken
// lightly: a root {} before keys, a sequence at the key's column, a key met
// in two pieces, and texts the direct reader leaves to the general one.
TEST(PageDataPieces, BoundariesThatCouldChangeTheMeaning) {
  // In "a: ~\nb: ~\na: ~\n" two pieces are cut at 10, and each reads well alone; the repeated key
  // shows up when their storages are joined, and the whole text has to be read instead. In the row
  // with the quoted title, "b" stands at column 0 inside the quotes, so the cut falls within a
  // value and the pieces must not pass for two pages.
  const std::string_view kTexts[] = {
      "{}\na: ~\n",
      "{}\n\n# more\na:\n    title: T\n",
      "a:\n-b: ~\nc: ~\n",
      "a:\n- x\nb: ~\n",
      "a: ~\nb: ~\na: ~\n",
      "a.html:\n    title: x\n\"a.html\":\n    title: y\n",
      "a.html:\n    title: |\n        x\nb.html:\n    title: |+\n        y\n\n\nc.html: ~\n",
      "a.html:\n    title: |\nb.html: ~\n",
      "a.html:\n    extra: 1\nb.html:\n    title: T\n",
      "a: ~\nb: &x\n    title: T\nc: *x\n",
      "a: ~\n---\nb: ~\n",
      "a: ~\n...\nb: ~\n",
      "a: ~\n%YAML 1.1\nb: ~\n",
      "a: ~\nb: [\n  1]\n",
      "a:\n    title: \"x\nb: y\"\n",
      "a: ~\r\nb: ~\r\n",
      "a: ~\nb: ~\n\xEF\xBB\xBF" "c: ~\n",
      "a:\n    title: x\n  y\nb: ~\n",
  };
  for (const std::string_view text : kTexts) {
    for (std::size_t pieces : {2, 3, 10}) expectSameRead(text, pieces);
  }
}

TEST(PageDataPieces, WrittenStoragesReadAsTheWhole) {
  StorageGenerator generator(41);
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const PageDataStorage storage = largerStorage(generator);
    const std::string text = *WritePageDataStorage(storage);
    // Between 2 and 17 pieces, so that both long and short shares occur.
    const std::size_t pieces = 2 + random() % 16;
    auto cut = ReadPageDataStorage(text, pieces);
    ASSERT_TRUE(cut) << cut.error().message << "\n" << text;
    // Compared with the storage that was written, which checks the round trip and not just that
    // two readings agree.
    ASSERT_EQ(*cut, storage) << text;
    // The records come from the pieces, not from the whole text read again.
    const std::optional<PageDataStorage> direct = ReadPageDataStorageDirectInPieces(text, pieces);
    // A text without a cut point comes back as one piece, for which the reading in pieces returns
    // nullopt by design.
    if (CutPageData(text, pieces).size() > 1) {
      ASSERT_TRUE(direct.has_value()) << text;
      ASSERT_EQ(*direct, storage);
    }
  }
}

TEST(PageDataPieces, DamagedFilesReadAsTheWhole) {
  StorageGenerator generator(43);
  std::mt19937 random(17);
  int cut = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string text = *WritePageDataStorage(largerStorage(generator));
    if (text.size() < 2) continue;
    // Repeated lines are allowed here, since a copy at the other end of the text can put one page
    // key into two pieces.
    damage(text, random, true);
    const std::size_t pieces = 2 + random() % 16;
    if (CutPageData(text, pieces).size() > 1) ++cut;
    expectSameRead(text, pieces);
  }
  // Texts that stay uncut would compare the whole with itself, so more than 500 of the 1500 rounds
  // must really have been cut.
  EXPECT_GT(cut, 500);
}

}  // namespace
}  // namespace zarn::types

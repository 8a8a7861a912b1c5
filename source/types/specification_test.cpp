/*
 * Checks how both specification files are decoded from YAML text. Whole documents are compared
 * with expected structs through their defaulted equality, and failures by the exact message, so a
 * change of wording or of a reported position breaks these tests too.
 */
#include <gtest/gtest.h>

#include <string>

#include "source/types/snippets-specification.h"
#include "source/types/sync-specification.h"

namespace zarn::types {
namespace {

TEST(SyncSpecification, ReadsEntries) {
  // The keys comment and version are in no field table: they check that unknown keys are skipped
  // both inside a record and at the root.
  auto spec = ReadSyncSpecification(
      "sync:\n"
      "  - source:\n"
      "      selector: header\n"
      "      path: pages/index.html\n"
      "      comment: ignored\n"
      "    destination:\n"
      "      selector: '#top'\n"
      "      path: [pages, other/a.html]\n"
      "      exclude:\n"
      "        - pages/skip.html\n"
      "      keep: [.lang, nav .current]\n"
      "  - source: {selector: footer, path: f.html}\n"
      "    destination:\n"
      "      path: pages\n"
      "version: 2\n");
  ASSERT_TRUE(spec) << spec.error().message;
  // The second entry gives no destination selector and it stays empty here: decoding does not copy
  // the source selector into it.
  const SyncSpecification expected{{
      {{"header", "pages/index.html"},
       {"#top", {"pages", "other/a.html"}, {"pages/skip.html"}, {".lang", "nav .current"}}},
      {{"footer", "f.html"}, {"", {"pages"}, {}, {}}},
  }};
  EXPECT_EQ(*spec, expected);
}

TEST(SyncSpecification, PathOrList) {
  // A quoted empty text is still a text and gives a list of one empty path, while a null, an empty
  // list or an absent key gives no path at all. The number 12 keeps its spelling as text.
  struct Case {
    const char* destination;  // the value of the entry's destination
    PathOrList expected;
  } cases[] = {
      {"{path: one.html}", {"one.html"}},
      {"{path: [one.html]}", {"one.html"}},
      {"{path: [a, b]}", {"a", "b"}},
      {"{path: 12}", {"12"}},
      {"{path: ''}", {""}},
      {"{path: ~}", {}},
      {"\n      path:\n", {}},
      {"{path: []}", {}},
      {"{other: x}", {}},
  };
  for (const Case& c : cases) {
    // The case is pasted right after the key, so the block form has to begin with a line break and
    // indent path deeper than destination.
    auto spec = ReadSyncSpecification(std::string("sync:\n  - destination: ") + c.destination + "\n");
    ASSERT_TRUE(spec) << c.destination << ": " << spec.error().message;
    EXPECT_EQ(spec->Sync.at(0).Destination.Path, c.expected) << c.destination;
  }
}

TEST(SyncSpecification, EmptyAndErrors) {
  // An empty input is no error: ReadDocument returns the empty record before it looks for a root.
  auto empty = ReadSyncSpecification("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Sync.empty());
  // Positions count from 1 and point at the offending value, or at the second key for a duplicate.
  // In the nested list case column 13 is the outer bracket, which is accepted, and column 14 the
  // inner one, which is refused as an item.
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"sync:\n  - destination:\n      path: {a: b}\n",
       "yaml: line 3 column 13: path must be a text, not a mapping"},
      {"sync:\n  - destination:\n      path: [[a]]\n",
       "yaml: line 3 column 14: path must be a text, not a list"},
      {"sync: {source: x}\n", "yaml: line 1 column 7: sync must be a list, not a mapping"},
      {"sync:\n  - source: a.html\n", "yaml: line 2 column 13: source must be a mapping, not a text"},
      {"sync:\n  - source: {path: a, path: b}\n", "yaml: line 2 column 23: duplicate key path"},
      {"[sync]\n", "yaml: line 1 column 1: the sync specification must be a mapping, not a list"},
  };
  for (const Case& c : cases) {
    auto spec = ReadSyncSpecification(c.input);
    ASSERT_FALSE(spec) << c.input;
    EXPECT_EQ(spec.error().message, c.expected);
  }
}

TEST(SnippetsSpecification, ReadsSnippets) {
  auto spec = ReadSnippetsSpecification(
      "snippet:\n"
      "  - selector: nav\n"
      "    source: index.html\n"
      "    destination: snippets/nav.html\n"
      "    attribute:\n"
      "      - selector: a\n"
      "        name: target\n"
      "        value: _blank\n"
      "    replacement:\n"
      "      - selector: .date\n"
      "        content: |-\n"
      "          <title>x</title>\n"
      "          <p>today</p>\n"
      "      - selector: .empty\n"
      "  - selector: footer\n"
      "    source: index.html\n"
      "    destination: footer.html\n"
      "    replacement: ~\n");
  ASSERT_TRUE(spec) << spec.error().message;
  // The block text marked |- keeps its inner line break but loses the last one. The replacement
  // without content gets an empty text, and the null replacement list of the second snippet an
  // empty vector.
  const SnippetsSpecification expected{{
      {"nav",
       "index.html",
       "snippets/nav.html",
       {{"a", "target", "_blank"}},
       {{".date", "<title>x</title>\n<p>today</p>"}, {".empty", ""}}},
      {"footer", "index.html", "footer.html", {}, {}},
  }};
  EXPECT_EQ(*spec, expected);

  // A single record is not taken as a list of one, unlike a single text for a sync path.
  auto bad = ReadSnippetsSpecification("snippet:\n  - attribute: {selector: a}\n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "yaml: line 2 column 16: attribute must be a list, not a mapping");
}

}  // namespace
}  // namespace zarn::types

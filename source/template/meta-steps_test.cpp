/*
 * Checks the merging of data-attributes entries and the language, title and meta steps against
 * exact HTML. Each test parses a source into a Page, lets a step change the tree in place, and
 * compares the rendered element. The steps carry data both ways: they copy a value from the page
 * into a types::PageData and leave a directive on the element, so the step tests compare both. The
 * expected strings also fix the order of attributes and of entries, so a step that only reorders
 * them fails here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/template/prepare-testing.h"
#include "source/template/steps.h"

namespace zarn::prepare {
namespace {

using testing_support::Page;

TEST(SetDataAttributesAttribute, MergesOneEntry) {
  struct Case {
    const char* name;
    const char* attributes;  // of the element before the merge
    const char* expected;    // the element after merging "title path:new"
  };
  // The old value is split at commas, each part is trimmed, and a part counts as an entry when a
  // space still follows its name. So "alt,,x path:x,  lone  " gives "alt", "", "x path:x" and
  // "lone", of which just "x path:x" stays. In each case the merged entry comes last, in a
  // directive that is the last attribute.
  const Case cases[] = {
      {"no directive", "class=\"c\"", "<i class=\"c\" data-attributes=\"title path:new\"></i>"},
      {"empty directive", "data-attributes=\"\" id=\"x\"",
       "<i id=\"x\" data-attributes=\"title path:new\"></i>"},
      {"other entries stay in order, the old one goes",
       "data-attributes=\"src path:s, alt path:a,title path:old\"",
       "<i data-attributes=\"src path:s,alt path:a,title path:new\"></i>"},
      {"the directive moves to the end", "data-attributes=\"alt path:a\" id=\"x\"",
       "<i id=\"x\" data-attributes=\"alt path:a,title path:new\"></i>"},
      {"an expression keeps its spaces", "data-attributes=\"alt path:a | upper ,  \"",
       "<i data-attributes=\"alt path:a | upper,title path:new\"></i>"},
      {"parts without a space after the name are dropped", "data-attributes=\"alt,,x path:x,  lone  \"",
       "<i data-attributes=\"x path:x,title path:new\"></i>"},
      {"a repeated name keeps its first place and its last expression",
       "data-attributes=\"a path:1,b path:2,a path:3\"",
       "<i data-attributes=\"a path:3,b path:2,title path:new\"></i>"},
      {"only the first directive is read, all are removed",
       "data-attributes=\"a path:1\" data-attributes=\"b path:2\"",
       "<i data-attributes=\"a path:1,title path:new\"></i>"},
  };
  for (const Case& c : cases) {
    const Page page(std::string("<i ") + c.attributes + "></i>");
    // The reference points into the document that page owns, and first() dereferences what it
    // finds, so the source must hold the tag.
    html::HtmlNode& element = page.first(html::Tag::I);
    setDataAttributesAttribute(element, "title", "path:new");
    EXPECT_EQ(html::Render(element), c.expected) << c.name;
  }
}

// Merging several entries at once must give what merging them one after
// the other gives, also for entries that do not read back as themselves
// (a comma in an expression, an expression that trimming shortens).
TEST(SetDataAttributesEntries, EqualsMergingEachEntryInTurn) {
  struct Case {
    const char* name;
    const char* attributes;
    // Order matters and names may repeat, which a map could not express.
    std::vector<DataAttributeEntry> entries;
  };
  const std::vector<DataAttributeEntry> anchor = {{"href", "path:anchors.a.href"},
                                                  {"title", "path:anchors.a.title"},
                                                  {"hreflang", "path:anchors.a.hreflang"}};
  // A later merge reads back what an earlier one wrote. "href path:x,title y" comes back as two
  // entries, so merging title path:t next replaces "title y" and leaves "href path:x,title
  // path:t". An empty expression comes back as a bare name and is dropped by the next merge. That
  // is why such entries stand before another one here.
  const Case cases[] = {
      {"no directive", "", anchor},
      {"other entries kept first", "data-attributes=\"class path:c, title path:old,class path:d\"", anchor},
      {"malformed parts dropped", "data-attributes=\" lone ,,x path:x, href path:h\"", anchor},
      {"a comma in an id",
       "data-attributes=\"class path:c\"",
       {{"href", "path:anchors.a,b c.href"}, {"title", "path:anchors.a,b c.title"}}},
      {"a comma making an entry", "", {{"href", "path:x,title y"}, {"title", "path:t"}, {"alt", "path:a,b"}}},
      {"trailing white space", "", {{"src", "path:s \xC2\xA0"}, {"alt", "path:a"}}},
      {"an empty expression", "data-attributes=\"alt path:old\"", {{"src", ""}, {"alt", "path:a"}}},
      {"a name given twice", "", {{"src", "path:1"}, {"alt", "path:a"}, {"src", "path:2"}}},
      {"a name with a space", "", {{"a b", "path:1"}, {"c", "path:2"}}},
      {"one entry", "data-attributes=\"lang path:old,dir path:d\"", {{"lang", "path:lang"}}},
  };
  for (const Case& c : cases) {
    const std::string source = std::string("<i id=\"x\" ") + c.attributes + "></i>";
    // Both calls change their tree, so each needs a page of its own.
    const Page atOnce(source);
    const Page inTurn(source);
    setDataAttributesEntries(atOnce.first(html::Tag::I), c.entries);
    for (const DataAttributeEntry& entry : c.entries) {
      setDataAttributesAttribute(inTurn.first(html::Tag::I), entry.name, entry.expression);
    }
    // This proves agreement alone; what a merge must give is fixed by the test of single merges.
    EXPECT_EQ(atOnce.render(html::Tag::I), inTurn.render(html::Tag::I)) << c.name;
  }
}

TEST(LanguageStep, SetsTheLanguageAndItsDirective) {
  struct Case {
    const char* startTag;
    const char* lang;
    const char* prepared;  // the start tag afterwards
  };
  // A missing or empty lang is stored as "en", but the attribute stays as written: none is added
  // and an empty one stays empty.
  const Case cases[] = {
      {"<html data-attributes=\"dir path:dir\" lang=\"de\">", "de",
       "<html lang=\"de\" data-attributes=\"dir path:dir,lang path:lang\">"},
      {"<html lang=\"\">", "en", "<html lang=\"\" data-attributes=\"lang path:lang\">"},
      {"<html>", "en", "<html data-attributes=\"lang path:lang\">"},
  };
  for (const Case& c : cases) {
    const Page page(std::string("<!DOCTYPE html>") + c.startTag + "</html>");
    types::PageData entry;
    prepareLanguage(page.root(), entry);
    EXPECT_EQ(entry.Lang, c.lang) << c.startTag;
    // The parser supplies the head, and including it in the prefix shows that the start tag ends
    // where expected.
    EXPECT_TRUE(page.render(html::Tag::Html).starts_with(std::string(c.prepared) + "<head>"))
        << page.render(html::Tag::Html);
  }
}

TEST(TitleStep, TakesTheDirectTextAndMarksTheTitle) {
  const Page page("<title data-replace=\"old\" id=\"t\">  Home  &amp; more</title>");
  types::PageData entry;
  prepareTitle(page.root(), entry);
  // The entry gets the decoded text with its white space untouched, while rendering escapes the
  // ampersand again.
  EXPECT_EQ(entry.Title, "  Home  & more");
  EXPECT_EQ(page.render(html::Tag::Title),
            "<title id=\"t\" data-replace=\"path:title\">  Home  &amp; more</title>");

  // A title without text is still marked, unlike one whose entry already has a title.
  const Page empty("<title></title>");
  types::PageData emptyEntry;
  prepareTitle(empty.root(), emptyEntry);
  EXPECT_EQ(emptyEntry.Title, "");
  EXPECT_EQ(empty.render(html::Tag::Title), "<title data-replace=\"path:title\"></title>");
}

TEST(TitleStep, AKnownTitleLeavesThePageAlone) {
  const Page page("<title>Second</title>");
  types::PageData entry;
  entry.Title = "First";
  prepareTitle(page.root(), entry);
  EXPECT_EQ(entry.Title, "First");
  EXPECT_EQ(page.render(html::Tag::Title), "<title>Second</title>");
}

TEST(MetaStep, StoresTheFirstMetaOfEachName) {
  const Page page(
      "<head><meta name=\"Description\" content=\"wrong case\">"
      "<meta name=\"description\" content=\"Start page\" data-attributes=\"x path:x\">"
      "<meta name=\"description\" content=\"second\"><meta name=\"author\"></head>");
  types::PageData entry;
  // No meta is named keywords, so that call must store nothing; comparing the whole map below
  // would show a stray key.
  for (const char* name : {"description", "keywords", "author"}) prepareMeta(page.root(), entry, name);
  EXPECT_EQ(entry.Meta, (types::MetaMap{{"description", "Start page"}, {"author", ""}}));
  // Names match by exact case, so "Description" stays unmarked, as does the second description.
  EXPECT_EQ(page.render(html::Tag::Head),
            "<head><meta name=\"Description\" content=\"wrong case\"/>"
            "<meta name=\"description\" content=\"Start page\" "
            "data-attributes=\"x path:x,content path:meta.description\"/>"
            "<meta name=\"description\" content=\"second\"/>"
            "<meta name=\"author\" data-attributes=\"content path:meta.author\"/></head>");

  // A name the entry already holds (a second page with the same key).
  const Page again("<meta name=\"author\" content=\"B\">");
  prepareMeta(again.root(), entry, "author");
  // The stored author is empty, yet it counts as held: the key decides, not the value, and the
  // second page's meta gets no directive.
  EXPECT_EQ(entry.Meta.at("author"), "");
  EXPECT_EQ(again.render(html::Tag::Meta), "<meta name=\"author\" content=\"B\"/>");
}

}  // namespace
}  // namespace zarn::prepare

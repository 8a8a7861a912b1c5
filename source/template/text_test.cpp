/*
 * Checks how the text step stores and marks the texts of a page, and how the record index under it
 * finds ids. The index is tested on its own first, on a growing list. The other tests build a
 * small page, run prepareTextNodes alone on its root with an empty entry, and compare what
 * changed: the markup, the Text records and, in some, the captured log lines. No other step runs
 * before it, so what the title step would have marked is unmarked here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/template/prepare-testing.h"
#include "source/template/steps.h"

namespace zarn::prepare {
namespace {

using testing_support::LogCapture;
using testing_support::Page;
using Records = std::vector<types::TextRecord>;
using Lines = std::vector<std::string>;

// Builds the wrapper markup as wrapText writes it: the reference attribute first, then the
// directive, because rendering keeps the order in which they were appended. The text goes in
// unescaped, so callers pass it as rendered HTML, such as "a &amp; b".
std::string span(const std::string& key, const std::string& text) {
  return "<span data-zarn-reference=\"" + key + "\" data-replace-self=\"path:text." + key + ".text\">" +
         text + "</span>";
}

// The index keeps the first record of an id, through the records it
// starts with (a hand-edited data file may repeat an id) and through many
// added ones (its table grows several times).
TEST(RecordIndex, FindsTheFirstRecordOfEachId) {
  // A record is written as text, then id: "one" and "repeated" share the id "a", and the
  // constructor must keep position 0 for it.
  Records records = {{"one", "a"}, {"two", "b"}, {"repeated", "a"}};
  // The index refers to this vector and stores positions, so the list may reallocate as it grows.
  // Pointers returned by First do not survive such a reallocation, which is why no pointer is kept
  // across a push_back.
  RecordIndex<types::TextRecord> index(records);
  ASSERT_NE(index.First("a"), nullptr);
  EXPECT_EQ(index.First("a")->Text, "one");
  EXPECT_EQ(index.First("b")->Text, "two");
  EXPECT_EQ(index.First("c"), nullptr);
  for (int i = 0; i < 1000; ++i) {
    // The first 700 rounds add id0 to id699. Rounds 700 to 999 meet id0 to id299 again and are
    // skipped, so "text 5" stays the record of id5 although round 705 asks for it too.
    const std::string id = "id" + std::to_string(i % 700);
    // The failed look-up leaves the id and its hash in the index, and Added reuses that hash for
    // the record appended next.
    if (index.First(id) != nullptr) continue;
    records.push_back({"text " + std::to_string(i), id});
    index.Added();
  }
  records.push_back({"late", "a"});
  index.Added();  // a later record of a known id: the first stays
  // The id looked up last is still id299 (999 % 700), so Added must see that "fresh" differs and
  // hash it anew instead of taking the stored hash.
  records.push_back({"new", "fresh"});
  index.Added();  // added without a look-up before it
  EXPECT_EQ(index.First("a")->Text, "one");
  EXPECT_EQ(index.First("fresh")->Text, "new");
  for (int i = 0; i < 700; ++i) {
    const types::TextRecord* found = index.First("id" + std::to_string(i));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->Text, "text " + std::to_string(i));
  }
  // Since 700 % 700 is 0, this id was never added, and the full table must still report a miss.
  EXPECT_EQ(index.First("id700"), nullptr);
}

TEST(TextStep, WrapsEachTextAndKeepsTheSpacesAroundIt) {
  LogCapture log;
  const Page page("<p>Click <a href=\"x\">here</a> to continue.</p>");
  types::PageData entry;
  // The page is const, but root() gives a node that can be changed, so the step edits the tree
  // that body() renders below.
  prepareTextNodes(page.root(), entry);

  EXPECT_EQ(page.body(), "<p>" + span("click", "Click") + " <a href=\"x\">" + span("here", "here") + "</a> " +
                             span("to-continue", "to continue.") + "</p>");
  EXPECT_EQ(entry.Text, (Records{{"Click", "click"}, {"here", "here"}, {"to continue.", "to-continue"}}));
  // "Click" and "here" have at most 9 bytes, so their log content is the parent's HTML, while "to
  // continue." has 12 and stands for itself. That content is built before the wrapper goes in, so
  // the "Added text" lines still show the parent without its span.
  EXPECT_EQ(
      log.lines(),
      (Lines{
          "INFO Found text node: Parent struct for (Click): <p>Click <a href=\"x\">here</a> to continue.</p>",
          "INFO Create text key: click",
          "INFO Added text: click (Parent struct for (Click): <p>Click <a href=\"x\">here</a> to "
          "continue.</p>) to storage",
          "INFO Found text node: Parent struct for (here): <a href=\"x\">here</a>",
          "INFO Create text key: here",
          "INFO Added text: here (Parent struct for (here): <a href=\"x\">here</a>) to storage",
          "INFO Found text node: to continue.",
          "INFO Create text key: to-continue",
          "INFO Added text: to-continue (to continue.) to storage",
      }));
}

TEST(TextStep, WhiteSpaceAroundATextStaysOutsideItsSpan) {
  struct Case {
    const char* body;
    std::string expected;
  };
  // The no-break space (2 bytes) and the em space (3 bytes) count as white space and are split off
  // like ASCII blanks. Only the ends are trimmed: the inner run of spaces and the line feed stay
  // in the page and become single hyphens in the key.
  const Case cases[] = {
      {"<li>\n    Item one\n  </li>", "<li>\n    " + span("item-one", "Item one") + "\n  </li>"},
      {"<p>\xC2\xA0Price: 5\xE2\x80\x83</p>",
       "<p>\xC2\xA0" + span("price-5", "Price: 5") + "\xE2\x80\x83</p>"},
      {"<p>Inner   spaces\nstay</p>", "<p>" + span("inner-spaces-stay", "Inner   spaces\nstay") + "</p>"},
      {"<p>a &amp; b &lt;c&gt;</p>", "<p>" + span("a-b-c", "a &amp; b &lt;c&gt;") + "</p>"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const Page page(c.body);
    types::PageData entry;
    prepareTextNodes(page.root(), entry);
    EXPECT_EQ(page.body(), c.expected) << c.body;
  }
  LogCapture log;
  const Page page("<p> a &amp; b </p>");
  types::PageData entry;
  prepareTextNodes(page.root(), entry);
  EXPECT_EQ(entry.Text, (Records{{"a & b", "a-b"}}));  // stored decoded and trimmed
}

TEST(TextStep, RepeatedAndConflictingTexts) {
  LogCapture log;
  // Internal ids are drawn in page order: id1000 for the first conflict, id1001 for "x", which
  // yields no usable key, and id1002 for the second conflict. Moving a paragraph changes the
  // expected ids.
  const Page page(
      "<p>Hello world</p><p>  Hello world  </p><p>Hello, world</p><p>x</p><p>Hello, world</p>"
      "<p>Hello world</p>");
  types::PageData entry;
  prepareTextNodes(page.root(), entry);

  // Only the first record with a key decides: "Hello, world" conflicts with
  // "Hello world" every time, also after a record of its own was stored.
  EXPECT_EQ(entry.Text, (Records{{"Hello world", "hello-world"},
                                 {"Hello, world", "id1000"},
                                 {"x", "id1001"},
                                 {"Hello, world", "id1002"}}));
  EXPECT_EQ(page.body(),
            "<p>" + span("hello-world", "Hello world") + "</p><p>  " + span("hello-world", "Hello world") +
                "  </p><p>" + span("id1000", "Hello, world") + "</p><p>" + span("id1001", "x") + "</p><p>" +
                span("id1002", "Hello, world") + "</p><p>" + span("hello-world", "Hello world") + "</p>");
  const std::string conflict =
      "WARN We want to use the ID hello-world for the text 'Hello, world', but this ID is already in use! "
      "This could be a problem if you want to use the text in a translation. Please change the text or the "
      "ID in the HTML file. Will use now use ID: ";
  EXPECT_EQ(
      log.linesStartingWith("WARN"),
      (Lines{
          conflict + "id1000 instead.",
          "WARN Could not build text key for: 'Parent struct for (x): <p>x</p>', using ID: id1001 instead.",
          conflict + "id1002 instead."}));
  const std::string stored =
      "INFO The ID hello-world for the text 'Hello world' is already in use and the content is the same! "
      "Will "
      "use this ID for the text.";
  // Of the three "Hello world" texts the first creates the record, so only the other two report it
  // as stored. Their outer spaces are trimmed before the comparison.
  EXPECT_EQ(log.linesStartingWith("INFO The ID"), (Lines{stored, stored}));
  EXPECT_EQ(log.linesStartingWith("INFO Added text: id1001"),
            (Lines{"INFO Added text: id1001 (Parent struct for (x): <p>x</p>) to storage"}));
}

TEST(TextStep, TextsThatAreNotExtracted) {
  LogCapture log;
  // Script and style are matched by name only, so the svg ones are skipped too. The blank
  // paragraph returns before its first log line. The head attribute holds back only texts directly
  // inside that element, so "Bold part" in the nested b is still taken.
  const Page page(
      "<div><script>var a = 1;</script><style>p { color: red }</style></div><p>  \n </p><!-- A comment -->"
      "<div data-vorlin-head=\"Name\">Name<b>Bold part</b></div>"
      "<select><option>Choice one</option></select><noscript>No script here</noscript>"
      "<svg><style>svg style</style><script>svg script</script></svg>");
  types::PageData entry;
  prepareTextNodes(page.root(), entry);
  EXPECT_EQ(entry.Text, (Records{{"Bold part", "bold-part"},
                                 {"Choice one", "choice-one"},
                                 {"No script here", "no-script-here"}}));
  // The head's own text is found but left for the table-head step.
  EXPECT_EQ(
      log.linesStartingWith("INFO Found text node: "),
      (Lines{"INFO Found text node: Parent struct for (Name): <div data-vorlin-head=\"Name\">Name<b>Bold "
             "part</b></div>",
             "INFO Found text node: Parent struct for (Bold part): <b>Bold part</b>",
             "INFO Found text node: Choice one", "INFO Found text node: No script here"}));
  // The comparison stops at the opening b tag because the span around "Bold part" follows it.
  EXPECT_TRUE(page.body().starts_with(
      "<div><script>var a = 1;</script><style>p { color: red }</style></div><p>  \n </p><!-- A comment -->"
      "<div data-vorlin-head=\"Name\">Name<b>"))
      << page.body();
}

// A span can only be written where the parser reads it back as an element
// in the same place. Elements read as plain text get the directive on
// themselves; foreign elements that end at an HTML element get a wrapper of
// their own namespace.
TEST(TextStep, TemplatesReadBackAsWritten) {
  struct Case {
    const char* body;
    std::string expected;
  };
  // The textarea loses its old data-replace and gets the new one at the end of its attributes. The
  // line feed right after its start tag is dropped by the parser, while the other spaces stay,
  // since this kind of marking leaves the text node alone. The encoding "Text/HTML" shows that the
  // comparison ignores case.
  const Case cases[] = {
      {"<form><textarea data-replace=\"old\" name=\"t\">\n  Some text  </textarea></form>",
       "<form><textarea name=\"t\" data-replace=\"path:text.some-text.text\">  Some text  "
       "</textarea></form>"},
      {"<p><title>Body title</title></p>",
       "<p><title data-replace=\"path:text.body-title.text\">Body title</title></p>"},
      {"<xmp>a < b</xmp>", "<xmp data-replace=\"path:text.a-b.text\">a < b</xmp>"},
      {"<iframe>Frame text</iframe>",
       "<iframe data-replace=\"path:text.frame-text.text\">Frame text</iframe>"},
      {"<noembed>No embed</noembed>", "<noembed data-replace=\"path:text.no-embed.text\">No embed</noembed>"},
      {"<div><noframes>No frames</noframes></div>",
       "<div><noframes data-replace=\"path:text.no-frames.text\">No frames</noframes></div>"},
      {"<svg><text x=\"1\"> Label text </text><desc>Description</desc></svg>",
       "<svg><text x=\"1\"> <tspan data-zarn-reference=\"label-text\" "
       "data-replace-self=\"path:text.label-text.text\">Label text</tspan> </text><desc>" +
           span("description", "Description") + "</desc></svg>"},
      {"<math><mi>x1</mi><mrow>Row text</mrow><annotation-xml "
       "encoding=\"Text/HTML\">Note</annotation-xml></math>",
       "<math><mi>" + span("x1", "x1") +
           "</mi><mrow><mtext data-zarn-reference=\"row-text\" "
           "data-replace-self=\"path:text.row-text.text\">Row "
           "text</mtext></mrow><annotation-xml encoding=\"Text/HTML\">" +
           span("note", "Note") + "</annotation-xml></math>"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const Page page(c.body);
    types::PageData entry;
    prepareTextNodes(page.root(), entry);
    EXPECT_EQ(page.body(), c.expected) << c.body;
    const Page reread(html::Render(page.root()));
    // Parsing the output and rendering it again must change nothing. An HTML span directly inside
    // svg text or mrow would fail here, because the parser would close the foreign element before
    // it.
    EXPECT_EQ(html::Render(reread.root()), html::Render(page.root())) << c.body;
  }
  // plaintext runs to the end of the page, so it cannot be read back at all.
  LogCapture log;
  const Page page("<plaintext>Plain <b>text");
  types::PageData entry;
  prepareTextNodes(page.root(), entry);
  // Tags after plaintext are literal text, so "<b>" goes into the key as "b". The rendered end tag
  // would be read as text as well, hence no second parse here.
  EXPECT_EQ(page.body(), "<plaintext data-replace=\"path:text.plain-b-text.text\">Plain <b>text</plaintext>");
}

// The nearest translate attribute decides ("no" turns extraction off, "yes"
// or an empty value on again, other values say nothing); the class
// notranslate turns it off where no attribute of the element decides.
TEST(TextStep, TextsThatAreNotToBeTranslatedStayAsTheyAre) {
  struct Case {
    const char* page;
    std::vector<std::string> texts;  // the texts offered for translation
  };
  // "notranslatex" contains the class name but is not that word, so its text is taken. "maybe"
  // falls back to the parent's "no". "After" shows that the state of the outer level returns once
  // the div is left, and the html case that ancestors of the body count.
  const Case cases[] = {
      {"<p translate=\"no\">Kept <b>bold</b></p><p>Taken</p>", {"Taken"}},
      {"<p translate=\"NO\">Kept</p>", {}},
      {"<div translate=\"no\"><p>Kept</p><p translate=\"yes\">Inner <i>on</i></p><p>Off</p></div>"
       "<p>After</p>",
       {"Inner", "on", "After"}},
      {"<div translate=\"no\"><p translate=\"\">Empty is yes</p><p translate=\"maybe\">Inherits</p></div>",
       {"Empty is yes"}},
      {"<pre class=\"code notranslate\">next(it)</pre><a class=\"notranslatex\">next</a>", {"next"}},
      {"<div class=\"notranslate\"><span translate=\"yes\">Back on</span></div>", {"Back on"}},
      {"<p class=\"notranslate\" translate=\"yes\">Attribute wins</p>", {"Attribute wins"}},
      {"<html translate=\"no\"><body><p>Whole page</p><p translate=\"yes\">But this</p></body></html>",
       {"But this"}},
      {"<body class=\"notranslate\"><p>Body off</p></body>", {}},
      {"<div translate=\"no\"><vorlin-datatable><th "
       "data-vorlin-head=\"Label\"></th></vorlin-datatable></div>",
       {}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const Page page(c.page);
    const std::string before = page.body();
    types::PageData entry;
    prepareTextNodes(page.root(), entry);
    std::vector<std::string> texts;
    for (const types::TextRecord& record : entry.Text) texts.push_back(record.Text);
    EXPECT_EQ(texts, c.texts) << c.page;
    // With nothing offered, the page must not gain a single wrapper or directive, which also shows
    // that the datatable's head step was not run.
    if (c.texts.empty()) {
      EXPECT_EQ(page.body(), before) << c.page;
    }
  }
}

TEST(TextStep, ADeepPageCostsNoStack) {
  LogCapture log;
  html::Document document;
  html::HtmlNode* htmlElement = document.CreateElement("html");
  html::HtmlNode* body = document.CreateElement("body");
  document.root()->AppendChild(htmlElement);
  htmlElement->AppendChild(body);
  html::HtmlNode* parent = body;
  // A walk with one call per level would need 100000 nested frames; runNodes keeps its way back in
  // a vector instead.
  constexpr int kDepth = 100000;
  for (int level = 0; level < kDepth; ++level) {
    html::HtmlNode* div = document.CreateElement("div");
    parent->AppendChild(div);
    // Levels 0, 25000, 50000 and 75000 get a text, each placed before the next div. "ok" is short
    // enough to be logged as its parent's HTML, so this also renders the start of very large
    // subtrees.
    if (level % 25000 == 0) div->AppendChild(document.CreateText("ok"));
    parent = div;
  }
  parent->AppendChild(document.CreateText("At the bottom"));
  types::PageData entry;
  prepareTextNodes(*document.root(), entry);
  EXPECT_EQ(entry.Text, (Records{{"ok", "ok"}, {"At the bottom", "at-the-bottom"}}));
  // Four equal texts give one record and three reports that it is already stored.
  EXPECT_EQ(log.linesStartingWith("INFO The ID ok").size(), 3u);
}

}  // namespace
}  // namespace zarn::prepare

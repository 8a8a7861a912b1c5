/*
 * Checks page modifications from two sides: the exact output and log lines for a text input, and
 * the agreement between modifying an engine's tree in place and modifying a parse of its rendered
 * text. The fixture holds one page record and the captured log; a test fills in the record's
 * modifications, calls apply and compares strings. The engine tests build their own documents,
 * because they must look at a tree before and after the engine has run.
 */
#include "source/html/modifications.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/markup/html/engine/engine.h"
#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/log/log.h"

namespace zarn::generate {
namespace {

class ModificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log writes into `logged_`, a member of the fixture, so TearDown has to end the capture
    // before the fixture is destroyed.
    log::CaptureForTesting(&logged_);
    page_.Export = "de/index.html";
  }
  void TearDown() override { log::CaptureForTesting(nullptr); }

  // The page's text after its modifications, or the error's text.
  std::string apply(std::string_view text) {
    auto result = doModifications(page_, text);
    return result ? *result : "error: " + result.error().Message();
  }

  types::PageData page_;
  std::vector<std::string> logged_;
};

// Even without modifications the text goes through the parser and serialiser, which is why html,
// head and body appear around the paragraph.
TEST_F(ModificationsTest, NoModificationsReparseAndLogEachKind) {
  EXPECT_EQ(apply("<p>a</p>"), "<html><head></head><body><p>a</p></body></html>");
  EXPECT_EQ(logged_, (std::vector<std::string>{
                         "INFO Modifications for de/index.html",
                         "INFO No remove modifications set for de/index.html",
                         "INFO No add modifications set for de/index.html",
                         "INFO No set attribute modifications set for de/index.html",
                     }));
}

TEST_F(ModificationsTest, RemovalsTakeElementsWithTheirDescendants) {
  // `div` matches three elements, one nested in another, and `.gone` matches one, so four elements
  // go.
  page_.Modifications.Remove = {"div", ".gone"};
  EXPECT_EQ(
      apply("<div id=\"a\"><div id=\"b\">x</div></div><p>k<span class=\"gone\">g</span></p><div>y</div>"),
      "<html><head></head><body><p>k</p></body></html>");
  // Index 1 is the removal line, after the opening line at index 0. Its count of 2 is the number
  // of selectors, not of removed elements.
  EXPECT_EQ(logged_[1], "INFO There are 2 remove modifications set for de/index.html");
}

TEST_F(ModificationsTest, AdditionsGoFirstInEveryMatchInTextOrder) {
  // Three list items and two added nodes show that each match gets its own copy, in text order and
  // ahead of its old content. The head case puts the link before the existing meta element.
  page_.Modifications.Add = {{"li", "<b>x</b><i>y</i>"}, {"head", "<link rel=\"icon\" href=\"i.png\">"}};
  EXPECT_EQ(apply("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                  "<body><ul><li>1</li><li>2</li><li>3</li></ul></body></html>"),
            "<!DOCTYPE html><html><head><link rel=\"icon\" href=\"i.png\"/><meta charset=\"utf-8\"/></head>"
            "<body><ul><li><b>x</b><i>y</i>1</li><li><b>x</b><i>y</i>2</li><li><b>x</b><i>y</i>3</li></ul>"
            "</body></html>");
  EXPECT_EQ(logged_[2], "INFO There are 2 add modifications set for de/index.html");
}

TEST_F(ModificationsTest, AddedRowsAreParsedInTheContextOfTheTable) {
  // The row has to be parsed as content of `tbody`; an HTML parse in the context of, say, a div
  // would drop the tr and td tags and keep only the text.
  page_.Modifications.Add = {{"tbody", "<tr><td>new</td></tr>"}};
  EXPECT_EQ(
      apply("<table><tbody><tr><td>old</td></tr></tbody></table>"),
      "<html><head></head><body><table><tbody><tr><td>new</td></tr><tr><td>old</td></tr></tbody></table>"
      "</body></html>");
}

TEST_F(ModificationsTest, KindsRunInOrderRemoveAddAttributes) {
  page_.Modifications.Remove = {"#old"};
  // Only the second div is left to match here, since `#old` has been removed by then.
  page_.Modifications.Add = {{"div", "<em class=\"new\">n</em>"}};
  // Each setting proves something different: `lang` replaces a value and moves behind `id`, `.new`
  // exists only because additions ran first, and `#old` matches nothing because removals ran
  // before.
  page_.Modifications.SetAttribute = {{"p", "lang", "de"}, {".new", "title", "T"}, {"#old", "x", "y"}};
  EXPECT_EQ(apply("<p lang=\"en\" id=\"p\">a</p><div id=\"old\">o</div><div>d</div>"),
            "<html><head></head><body><p id=\"p\" lang=\"de\">a</p>"
            "<div><em class=\"new\" title=\"T\">n</em>d</div></body></html>");
  // Three settings are counted but only two "Set attribute" lines follow: the setting for `#old`
  // finds no element, which is neither logged nor an error.
  EXPECT_EQ(logged_, (std::vector<std::string>{
                         "INFO Modifications for de/index.html",
                         "INFO There are 1 remove modifications set for de/index.html",
                         "INFO There are 1 add modifications set for de/index.html",
                         "INFO There are 3 set attribute modifications set for de/index.html",
                         "INFO Set attribute lang to de for de/index.html",
                         "INFO Set attribute title to T for de/index.html",
                     }));
}

TEST_F(ModificationsTest, SelectorGroupsFailThePage) {
  struct Case {
    const char* name;
    types::Modifications modifications;
  };
  // The first three cases put a selector group into each kind in turn, so that every step's own
  // compile is reached; the last is a malformed selector.
  const std::vector<Case> cases = {
      {"remove", {{"p, div"}, {}, {}}},
      {"add", {{}, {{"p,div", "<b>x</b>"}}, {}}},
      {"attributes", {{}, {}, {{"p , div", "a", "b"}}}},
      {"syntax", {{"p["}, {}, {}}},
  };
  for (const Case& c : cases) {
    // Replaces the whole record, so nothing from the previous case remains.
    page_.Modifications = c.modifications;
    EXPECT_TRUE(apply("<p>a</p><div>b</div>").starts_with("error: ")) << c.name;
  }
}

// The engine's tree is modified directly only where that gives the bytes of
// modifying a parse of the engine's output: the rule is checked both ways,
// that it takes the tree where it should and that the results agree.
TEST_F(ModificationsTest, EngineTreeIsModifiedDirectlyOnlyWhereAParseBuildsItAgain) {
  // The values are chosen for what a parse makes of them. `endtag` would close a script element
  // early, and `nul` is built with an explicit length of 3 because a plain C string would end at
  // the NUL.
  auto dataset = std::make_shared<DataValue::Map>();
  (*dataset)["plain"] = DataValue::Text("Hallo & <Welt>");
  (*dataset)["empty"] = DataValue::Text("");
  (*dataset)["endtag"] = DataValue::Text("a</script><b>b</b>");
  (*dataset)["newline"] = DataValue::Text("\nzwei");
  (*dataset)["nul"] = DataValue::Text(std::string("a\0b", 3));
  (*dataset)["list"] = DataValue::FromTextList({"1", "2"});
  struct Case {
    const char* name;
    std::string_view body;  // inside <body>
    // The expected answer of ModifiableDirectly.
    bool direct;
  };
  // The refused cases include trees that HTML parsing would reshape: text right inside a table is
  // moved out in front of it, a row without a tbody gets one, an h2 start tag closes an open h1,
  // and `Title` comes back as `title`.
  const std::vector<Case> cases = {
      {"texts and attributes of a prepared page",
       "<p data-attributes=\"title path:plain\"><span data-replace-self=\"path:plain\">x</span></p>"
       "<h1 data-replace=\"path:plain\">t</h1>",
       true},
      {"empty texts", "<p data-replace=\"path:empty\">p</p><div><i data-replace-self=\"path:empty\">i</i></div>",
       true},
      {"an empty text before a line feed in pre",
       "<pre><span data-replace-self=\"path:empty\">x</span>\n\nb</pre>", false},
      {"a line feed at the start of pre", "<pre><span data-replace-self=\"path:newline\">x</span>b</pre>", true},
      {"a repeated list item and an unwrapped span",
       "<ul><li data-repeat=\"x path:list\" data-replace=\"path:x\">i</li></ul>"
       "<p><span data-removetag=\"\">a<b>b</b></span></p>",
       true},
      {"an end tag in script text", "<script data-replace=\"path:endtag\"></script>", false},
      {"a NUL in text", "<p data-replace=\"path:nul\">x</p>", false},
      {"text right inside a table", "<table data-replace=\"path:plain\"><tbody></tbody></table>", false},
      {"rows moved into the table", "<table><tbody data-removetag=\"\"><tr><td>a</td></tr></tbody></table>", false},
      {"a heading moved into a heading", "<h1><span data-removetag=\"\"><h2>a</h2></span></h1>", false},
      {"an attribute name in upper case", "<p data-attributes=\"Title path:plain\">x</p>", false},
      {"an attribute on a foreign element", "<svg data-attributes=\"viewbox path:plain\"></svg>", false},
      {"the body removed", "<p>x</p></body><body data-remove=\"\">", false},
      {"copied option content", "<select><button><selectedcontent></selectedcontent></button>"
       "<option selected=\"\"><span data-replace=\"path:plain\">a</span></option></select>", false},
  };
  types::PageData modified = page_;
  // `table > tr` tells a row directly under its table from one inside the tbody that a parse would
  // supply, so the selectors themselves would expose a difference between the trees.
  modified.Modifications.Remove = {"table > tr", "p:empty"};
  modified.Modifications.Add = {{"tbody", "<tr><td>new</td></tr>"}, {"pre", "\nfirst"}, {"h1", "<b>x</b>"}};
  modified.Modifications.SetAttribute = {{":empty", "data-empty", "1"}, {"body > *", "class", "k"}};
  for (const Case& c : cases) {
    const std::string text = "<!DOCTYPE html><html><head></head><body>" + std::string(c.body) + "</body></html>";
    auto document = html::ParseDocument(text);
    // Must be computed before the engine runs, since it describes the template and not the
    // engine's result.
    const bool parsesBack = html::Render(*document->root()) == text;
    engine::Engine engine = engine::New(dataset);
    engine.ProcessNodes(document->root());
    // Rendered before the check below, which may alter the tree.
    const std::string rendered = html::Render(*document->root());
    EXPECT_EQ(ModifiableDirectly(parsesBack, engine, *document->root()), c.direct) << c.name;
    // For a refused tree only the refusal is tested; the two results are not compared.
    if (!c.direct) continue;
    // `page_` has no modifications, so each accepted tree is compared once as plain output and
    // once with all three kinds applied.
    for (const types::PageData& page : {page_, modified}) {
      // ModifyDocument changes the tree it is given, so each page record works on a fresh copy.
      auto copy = std::make_unique<html::Document>();
      copy->SetMode(document->mode());
      // The first and last children are the doctype and the html element. An accepted case with a
      // further top-level node, such as a comment between them, would lose it in the copy.
      copy->root()->AppendChild(copy->CloneNode(document->root()->firstChild()));
      copy->root()->AppendChild(copy->CloneNode(document->root()->lastChild()));
      EXPECT_EQ(ModifyDocument(page, *copy->root()), doModifications(page, rendered)) << c.name;
    }
  }
}

TEST_F(ModificationsTest, TemplateThatIsNotItsOwnSerialisationIsParsedAgain) {
  // Unclosed elements and missing head: the tree writes out differently.
  const std::string text = "<!DOCTYPE html><html><body><p>a";
  auto document = html::ParseDocument(text);
  engine::Engine engine = engine::New(std::make_shared<DataValue::Map>());
  engine.ProcessNodes(document->root());
  // The engine has no directives to carry out here, so the tree still renders with the head and
  // end tags that `text` lacks. The comparison is therefore false, and that alone decides the
  // answer.
  EXPECT_FALSE(ModifiableDirectly(html::Render(*document->root()) == text, engine, *document->root()));
}

}  // namespace
}  // namespace zarn::generate

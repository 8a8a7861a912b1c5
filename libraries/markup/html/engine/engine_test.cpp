/*
 * Runs the template engine over small HTML inputs and compares the written markup and the recorded
 * error messages with what is expected. Most cases are table rows: `runRows` passes each one to
 * `process`, which builds an engine over a dataset, processes the input and returns output and
 * messages together. The remaining tests drive the engine directly, on trees built by hand or on a
 * dataset they inspect afterwards. An engine binds repeat items in the dataset it shares with its
 * caller, so each row gets a dataset of its own. Rows expecting errors also pin their number and
 * order.
 */
#include "libraries/markup/html/engine/engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libraries/markup/html/engine/error.h"
#include "libraries/markup/html/serializer/serializer.h"

namespace zarn::engine {
namespace {

using html::HtmlNode;

// Stands for an error whose text comes from the expression evaluator.
constexpr const char* kAnyError = "*";

DataValue text(const char* value) { return DataValue::Text(value); }

// A dataset like a page's, with a few values of other kinds for the
// directives that test booleans, iterate or print non-text values.
DataValue::Dataset fixture() {
  // The rows depend on these exact keys. A repeat refuses a name that is already a key here, so
  // adding for instance `it`, `outer`, `inner`, `k1` or `k2` would turn working repeat rows into
  // "Key already exists" failures.
  auto dataset = std::make_shared<DataValue::Map>();
  dataset->emplace("lang", text("de"));
  dataset->emplace("title", text("Titel"));
  // The ampersand shows that a value set as an attribute is escaped when written, as `&amp;`.
  dataset->emplace("url", text("https://example.org/?a=1&b=2"));
  dataset->emplace("code", text("if (a<b) {}"));
  // A text that is itself an expression. An attributes directive can write it as the value of a
  // new directive, which then evaluates `path:title` and gives "Titel".
  dataset->emplace("expr", text("path:title"));
  // Has no entry `x`, so `path:meta|index:x` is how the rows obtain a null result without an
  // error.
  dataset->emplace("meta", DataValue::AnyMap({{"description", text("Beschreibung")}}));
  dataset->emplace("yes", DataValue::Boolean(true));
  dataset->emplace("no", DataValue::Boolean(false));
  dataset->emplace("items", DataValue::FromList({text("A"), text("B"), text("C")}));
  // A single item gives exactly one copy, which keeps the expected output short where only the
  // binding or the nesting matters.
  dataset->emplace("one", DataValue::FromList({text("I")}));
  dataset->emplace("none", DataValue::FromList({}));
  // True first, then false, so that two copies of one element take different branches of a
  // condition.
  dataset->emplace("flags", DataValue::FromList({DataValue::Boolean(true), DataValue::Boolean(false)}));
  // A repeat over a map binds each value under its entry's key, so the copies see `k1` or `k2` at
  // the top level of the dataset, never both at once.
  dataset->emplace("people", DataValue::AnyMap({{"k1", DataValue::AnyMap({{"name", text("Ann")}})},
                                                {"k2", DataValue::AnyMap({{"name", text("Bob")}})}}));
  return dataset;
}

// What one run leaves behind. Only the message of an error is kept, not its kind; the kinds are
// checked in the ErrorRecords test.
struct Outcome {
  std::string output;
  std::vector<std::string> errors;
};

// Uses a new engine per call, so errors do not carry over from one input to the next. The dataset
// is shared with the engine rather than copied, which lets a caller check afterwards that a run
// left it unchanged.
Outcome process(std::string_view input, const DataValue::Dataset& dataset) {
  Engine engine = New(dataset);
  Outcome outcome;
  engine.ProcessHtml(outcome.output, input);
  for (const Error& error : engine.GetErrors()) outcome.errors.push_back(error.Message());
  return outcome;
}

// Brackets keep neighbouring messages apart: two errors "a" and "b" give "[a][b]", and an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "[" + line + "]";
  return out;
}

// Compares position by position, so order matters. The sizes are compared first, which keeps
// `want[i]` in range and means that a wildcard stands for exactly one error, not for any number of
// them.
bool errorsMatch(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  if (got.size() != want.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // `want` holds strings, so this compares the characters of the wildcard and not its address.
    if (want[i] != kAnyError && want[i] != got[i]) return false;
  }
  return true;
}

// One case: `name` labels a failure, and `errors` lists the expected messages in the order the
// engine records them, with `kAnyError` where the wording is the evaluator's.
struct Row {
  const char* name;
  const char* input;
  const char* output;
  std::vector<std::string> errors;
};

// Uses EXPECT rather than ASSERT, so a failing row is reported under its name and the rows after
// it still run.
void runRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // A fresh dataset per row, so a binding left over from one row could not affect the next.
    const Outcome outcome = process(row.input, fixture());
    EXPECT_EQ(outcome.output, row.output) << row.name;
    EXPECT_TRUE(errorsMatch(outcome.errors, row.errors))
        << row.name << ": got " << joined(outcome.errors) << ", want " << joined(row.errors);
  }
}

// How the input begins decides what is written. A document comes back whole, while a fragment
// yields only the content of its body, which is why its title or a leading comment vanishes. The
// last rows show that the choice of a table context goes by the opening characters: `<track`
// begins like `<tr` and ends in a selector error because no table body results, and `<tdx` begins
// like `<td` and writes nothing, without an error.
TEST(EngineTest, DocumentsAndFragments) {
  runRows({
      {"a whole document is written whole",
       "<!DOCTYPE html><html><head><title "
       "data-replace=\"path:title\">x</title></head><body><p>a</p></body></html>",
       "<!DOCTYPE html><html><head><title>Titel</title></head><body><p>a</p></body></html>",
       {}},
      {"a template that begins with <html is a document",
       "<html><body>a</body></html>",
       "<html><head></head><body>a</body></html>",
       {}},
      {"a lower-case doctype makes a fragment: only the body is written",
       "<!doctype html><html><head><title>T</title></head><body><p>a</p></body></html>",
       "<p>a</p>",
       {}},
      {"white space before the doctype makes a fragment",
       " <!DOCTYPE html><html><head><title>T</title></head><body><p>a</p></body></html>",
       "<p>a</p>",
       {}},
      {"a doctype with identifiers after a comment still makes a document",
       "<!--?xml version=\"1.0\"?--><!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"><html><head><title>T</title></head>"
       "<body><p>a</p></body></html>",
       "<!--?xml version=\"1.0\"?--><!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"><html><head><title>T</title></head>"
       "<body><p>a</p></body></html>",
       {}},
      {"a comment before a fragment keeps it a fragment", "<!-- note --><p>a</p>", "<p>a</p>", {}},
      {"an empty template", "", "", {}},
      {"a paragraph", "\n  <p data-replace=\"path:title\">x</p>\n", "<p>Titel</p>", {}},
      {"head elements of a fragment are lost", "<title>T</title><p>a</p>", "<p>a</p>", {}},
      {"a table row",
       "<tr><td data-replace=\"path:lang\">x</td><td>y</td></tr>",
       "<tr><td>de</td><td>y</td></tr>",
       {}},
      {"two table rows",
       "<tr><td>1</td></tr>\n<tr><td>2</td></tr>",
       "<tr><td>1</td></tr>\n<tr><td>2</td></tr>",
       {}},
      {"table cells", "<td>1</td><td data-replace=\"path:lang\">2</td>", "<td>1</td><td>de</td>", {}},
      {"a text that begins like a row but is none writes nothing",
       "<track src=\"a.vtt\">",
       "",
       {"no element matches the fragment selector table > tbody"}},
      {"a text that begins like a cell but is none leaves an empty row", "<tdx>a</tdx>", "", {}},
  });
}

// Pins the order of work on one element: directives run in attribute order, each attribute is
// taken off even when its directive fails, and a second descent picks up what the first one
// created or moved. In the `data-REPLACE` row, attributes writes the value "path:title" under that
// name, and the second descent matches the name in lower case and puts in "Titel". A repeat value
// without a space, such as "items", returns before the element is detached, so no error is
// recorded and the children are still processed.
TEST(EngineTest, DispatchAndWalk) {
  runRows({
      {"attributes that are no directives stay",
       "<p data-zarn-reference=\"r\" data-vorlin-role=\"x\" data-condition-hide=\"c\" data-other=\"1\">a</p>",
       "<p data-zarn-reference=\"r\" data-vorlin-role=\"x\" data-condition-hide=\"c\" data-other=\"1\">a</p>",
       {}},
      {"directive names are compared in lower case",
       "<p data-attributes=\"data-REPLACE path:expr\">a</p>",
       "<p>Titel</p>",
       {}},
      {"lower case of a non-ASCII letter can make a directive name (U+0130 is i)",
       "<p>a<b data-cond\u0130tion=\"path:no\">b</b></p>",
       "<p>a</p>",
       {}},
      {"the directive attribute is gone although the directive fails",
       "<p data-replace=\"path:missing\" class=\"c\">keep</p>",
       "<p class=\"c\">keep</p>",
       {kAnyError}},
      {"every child of a paragraph is processed when its siblings go",
       "<p><span data-replace-self=\"path:lang\">x</span><b data-remove=\"\">y</b>"
       "<span data-replace-self=\"path:title\">z</span><i data-condition=\"path:no\">w</i>"
       "<span data-replace-self=\"path:lang\">v</span></p>",
       "<p>deTitelde</p>",
       {}},
      {"directives run in attribute order: replace before repeat runs once on the element",
       "<ul><li data-replace=\"path:title\" data-repeat=\"it path:items\">x</li></ul>",
       "<ul><li>Titel</li><li>Titel</li><li>Titel</li></ul>",
       {}},
      {"debug changes nothing but its attribute",
       "<p data-debug=\"\" id=\"a\">x</p>",
       "<p id=\"a\">x</p>",
       {}},
      {"children moved out by removetag are reached by the second descent",
       "<div><b data-removetag=\"\"><i data-replace=\"path:title\">x</i></b></div>",
       "<div><i>Titel</i></div>",
       {}},
      {"directives written by attributes run in the second descent",
       "<p data-attributes=\"data-replace path:expr\">a</p>",
       "<p>Titel</p>",
       {}},
      {"children of an element whose repeat did not run are processed",
       "<div data-repeat=\"items\"><p data-replace=\"path:title\">a</p></div>",
       "<div><p>Titel</p></div>",
       {}},
  });
}

// The boolean directives differ in what they do with values that are not boolean. Remove keeps the
// element only for boolean false or a failing expression, so the text "false" and null both remove
// it. Condition keeps it for an empty value or boolean true, so the text "true" and the number 1
// remove it. Replace prints other kinds as text, for example 1000000.0 as "1e+06", whereas
// replace-self accepts text only and otherwise records an error and leaves the element in place.
TEST(EngineTest, ReplaceRemoveConditionRemoveTag) {
  runRows({
      {"replace of several children", "<p data-replace=\"path:title\">a<b>b</b>c</p>", "<p>Titel</p>", {}},
      {"replace with an empty value does nothing",
       "<p data-replace=\"\">a<b>b</b></p>",
       "<p>a<b>b</b></p>",
       {}},
      {"replace with null writes <nil>",
       "<p data-replace=\"path:meta|index:x\">a</p>",
       "<p>&lt;nil&gt;</p>",
       {}},
      {"replace with an integer", "<p data-replace=\"static:42\">a</p>", "<p>42</p>", {}},
      {"replace with a large float", "<p data-replace=\"static:1000000.0\">a</p>", "<p>1e+06</p>", {}},
      {"replace with a boolean", "<p data-replace=\"path:yes\">a</p>", "<p>true</p>", {}},
      {"replace with a list", "<p data-replace=\"path:items\">a</p>", "<p>[A B C]</p>", {}},
      {"replaced text is escaped in a paragraph",
       "<p data-replace=\"path:code\">a</p>",
       "<p>if (a&lt;b) {}</p>",
       {}},
      {"replaced text stays raw in a script",
       "<div><script data-replace=\"path:code\"></script></div>",
       "<div><script>if (a<b) {}</script></div>",
       {}},
      {"replace-self puts the text in the element's place",
       "<p>a<span data-replace-self=\"path:title\">x</span>b</p>",
       "<p>aTitelb</p>",
       {}},
      {"replace-self with an empty value keeps the element",
       "<p><span data-replace-self=\"\">x<b>y</b></span></p>",
       "<p><span>x<b>y</b></span></p>",
       {}},
      {"replace-self with a value that is not text keeps the element",
       "<p><span data-replace-self=\"static:42\">x</span></p>",
       "<p><span>x</span></p>",
       {"Unsupported value type int64"}},
      {"remove without a value", "<p>a<b data-remove=\"\">b</b>c</p>", "<p>ac</p>", {}},
      {"remove with boolean false keeps the element",
       "<p><b data-remove=\"path:no\">b</b></p>",
       "<p><b>b</b></p>",
       {}},
      {"remove with the text false removes", "<p>a<b data-remove=\"static:false\">b</b></p>", "<p>a</p>", {}},
      {"remove with null removes", "<p>a<b data-remove=\"path:meta|index:x\">b</b></p>", "<p>a</p>", {}},
      {"remove that fails keeps the element",
       "<p><b data-remove=\"path:missing\">b</b></p>",
       "<p><b>b</b></p>",
       {kAnyError}},
      {"condition with an empty value keeps", "<p><b data-condition=\"\">b</b></p>", "<p><b>b</b></p>", {}},
      {"condition true keeps", "<p><b data-condition=\"path:yes\">b</b></p>", "<p><b>b</b></p>", {}},
      {"condition false removes", "<p>a<b data-condition=\"path:no\">b</b></p>", "<p>a</p>", {}},
      {"condition with the text true removes",
       "<p>a<b data-condition=\"static:true\">b</b></p>",
       "<p>a</p>",
       {}},
      {"condition with a number removes", "<p>a<b data-condition=\"static:1\">b</b></p>", "<p>a</p>", {}},
      {"removetag keeps the children in order",
       "<p>0<b data-removetag=\"\">t<i>i</i></b>1</p>",
       "<p>0t<i>i</i>1</p>",
       {}},
      {"removetag with false keeps the element",
       "<p><b data-removetag=\"path:no\">t</b></p>",
       "<p><b>t</b></p>",
       {}},
  });
}

// The value is split at commas, and each piece is a name, a space and an expression. Pieces stand
// alone: in "lang, title path:title" the first is recorded as invalid and the second still sets
// the title. Unlike replace, which prints 42, this directive rejects a number, but it turns null
// into an empty value.
TEST(EngineTest, Attributes) {
  runRows({
      {"two pairs",
       "<a data-attributes=\"href path:url, title path:title\">x</a>",
       "<a href=\"https://example.org/?a=1&amp;b=2\" title=\"Titel\">x</a>",
       {}},
      {"a piece without a space is an error, the others are applied",
       "<p data-attributes=\"lang, title path:title\">x</p>",
       "<p title=\"Titel\">x</p>",
       {"Invalid attribute: lang"}},
      {"spaces and commas only do nothing", "<p data-attributes=\" , ,, \">x</p>", "<p>x</p>", {}},
      {"a name set twice takes the later value",
       "<p data-attributes=\"title path:lang,title path:title\">x</p>",
       "<p title=\"Titel\">x</p>",
       {}},
      {"a set attribute replaces the old one and moves to the end",
       "<p lang=\"en\" id=\"i\" data-attributes=\"lang path:lang\">x</p>",
       "<p id=\"i\" lang=\"de\">x</p>",
       {}},
      {"a null result gives the empty value",
       "<img data-attributes=\"alt path:meta|index:x\">",
       "<img alt=\"\"/>",
       {}},
      {"a result that is no text is an error",
       "<p data-attributes=\"title static:42, lang path:lang\">x</p>",
       "<p lang=\"de\">x</p>",
       {"Unsupported value type int64"}},
      {"a failing expression is recorded",
       "<p data-attributes=\"title path:missing\" id=\"i\">x</p>",
       "<p id=\"i\">x</p>",
       {kAnyError}},
  });
}

// A copy is processed while still detached and inserted afterwards, so remove and replace-self on
// its root find no parent, and a false condition only marks it. Once the copies are done, the
// remaining directives also run on the detached original, where the item is no longer bound. That
// is the single error in the first row: the three copies give A, B and C, then `path:it` fails
// once more. The original's children are not walked, so the map row has two errors, one per copy,
// and not four.
TEST(EngineTest, Repeat) {
  runRows({
      {"three copies in list order before the next sibling",
       "<ul><li data-repeat=\"it path:items\" data-replace=\"path:it\">x</li><li>end</li></ul>",
       "<ul><li>A</li><li>B</li><li>C</li><li>end</li></ul>",
       {kAnyError}},
      {"a last child's copies are appended",
       "<ul><li>0</li><li data-repeat=\"it path:items\">x</li></ul>",
       "<ul><li>0</li><li>x</li><li>x</li><li>x</li></ul>",
       {}},
      {"an empty list removes the element",
       "<p>a<b data-repeat=\"it path:none\">x</b>c</p>",
       "<p>ac</p>",
       {}},
      {"a name in the dataset fails for every item",
       "<p>a<b data-repeat=\"title path:items\">x</b></p>",
       "<p>a</p>",
       {"Key already exists", "Key already exists", "Key already exists"}},
      {"nested repeats with one name fail for every inner item",
       "<div data-repeat=\"it path:one\"><b data-repeat=\"it path:items\">x</b></div>",
       "<div></div>",
       {"Key already exists", "Key already exists", "Key already exists"}},
      {"nested repeats see both names",
       "<div data-repeat=\"outer path:one\"><b data-repeat=\"inner path:items\">"
       "<i data-replace=\"path:outer\">o</i><u data-replace=\"path:inner\">i</u></b></div>",
       "<div><b><i>I</i><u>A</u></b><b><i>I</i><u>B</u></b><b><i>I</i><u>C</u></b></div>",
       {}},
      {"a map binds each entry's value under its own key",
       "<ul><li data-repeat=\"x path:people\"><span data-replace-self=\"path:k1.name\">1</span>"
       "<span data-replace-self=\"path:k2.name\">2</span></li></ul>",
       "<ul><li>Ann<span>2</span></li><li><span>1</span>Bob</li></ul>",
       {kAnyError, kAnyError}},
      {"a text is no iterator",
       "<p>a<b data-repeat=\"it path:title\">x</b></p>",
       "<p>a</p>",
       {"Unsupported iterator type"}},
      {"null is no iterator",
       "<p>a<b data-repeat=\"it path:meta|index:x\">x</b></p>",
       "<p>a</p>",
       {"Unsupported iterator type"}},
      {"a failing expression keeps the element",
       "<p><b data-repeat=\"it path:missing\">x</b></p>",
       "<p><b>x</b></p>",
       {kAnyError}},
      {"a false condition after repeat marks every copy",
       "<ul><li data-repeat=\"it path:flags\" data-condition=\"path:it\">x</li></ul>",
       "<ul><li>x</li><li data-condition-hide=\"path:it\">x</li></ul>",
       {kAnyError}},
      {"a false condition before repeat removes the element first",
       "<ul><li data-condition=\"path:no\" data-repeat=\"it path:items\">x</li></ul>",
       "<ul></ul>",
       {"Node has no parent"}},
      {"a condition inside a copy removes as usual",
       "<ul><li data-repeat=\"it path:flags\">a<b data-condition=\"path:it\">b</b></li></ul>",
       "<ul><li>a<b>b</b></li><li>a</li></ul>",
       {}},
      {"removetag on the root of a copy marks it",
       "<ul><li data-repeat=\"it path:one\" data-removetag=\"\">x</li></ul>",
       "<ul><li data-condition-hide=\"\">x</li></ul>",
       {}},
      {"remove and replace-self on the root of a copy have no parent",
       "<ul><li data-repeat=\"it path:one\" data-remove=\"\" data-replace-self=\"path:it\">x</li></ul>",
       "<ul><li>x</li></ul>",
       {"Node has no parent", "Node has no parent", "Node has no parent", kAnyError}},
  });
}

// Covers both ways through `runNode`. For `title` it returns before binding anything, so the
// existing value is neither replaced nor erased; for `it` each item is bound and then erased after
// its copy.
TEST(EngineTest, RepeatLeavesTheDatasetAsItWas) {
  const DataValue::Dataset dataset = fixture();
  // Copies the map itself. A second shared pointer would refer to the same map, and the comparison
  // at the end could not fail.
  const DataValue::Map before = *dataset;
  const Outcome outcome =
      process("<ul><li data-repeat=\"title path:items\">x</li><li data-repeat=\"it path:items\">y</li></ul>",
              dataset);
  // The first `li` is gone although none of its copies succeeded, because a repeat detaches the
  // element before it tries the items.
  EXPECT_EQ(outcome.output, "<ul><li>y</li><li>y</li><li>y</li></ul>");
  EXPECT_TRUE(*dataset == before);
}

// The repeat over the dataset itself: every key is bound already.
TEST(EngineTest, RepeatOverTheDatasetFailsForEveryEntry) {
  // Two entries, so exactly two failures are expected.
  auto dataset = std::make_shared<DataValue::Map>();
  dataset->emplace("a", text("1"));
  dataset->emplace("b", text("2"));
  // The space after `x` matters: without it the repeat would return at once and keep the element.
  // With it the name is "x" and the expression is empty, which yields the dataset.
  const Outcome outcome = process("<p><b data-repeat=\"x \">x</b></p>", dataset);
  EXPECT_EQ(outcome.output, "<p></p>");
  EXPECT_EQ(joined(outcome.errors), "[Key already exists][Key already exists]");
  // A refused key must be neither added nor erased, so both entries are still there.
  EXPECT_EQ(dataset->size(), 2u);
}

// Checks the conversion of both records to a plain error, which carries the text and the kind but
// not the node or its type. The invalid attribute record joins its two parts, "Invalid attribute"
// and "lang", with a colon and a space. Its node may be null here because the text does not use
// it.
TEST(EngineTest, ErrorRecords) {
  const Error unsupported = UnsupportedTypeError{"Node has no parent", html::NodeKind::Element};
  EXPECT_EQ(unsupported.Message(), "Node has no parent");
  EXPECT_TRUE(unsupported.Is(kUnsupportedTypeError));
  const Error invalid = InvalidAttributeError{"Invalid attribute", "lang", nullptr};
  EXPECT_EQ(invalid.Message(), "Invalid attribute: lang");
  EXPECT_TRUE(invalid.Is(kInvalidAttributeError));
}

// Calls the engine's entry points on a tree built by hand, without parsing. This reaches cases
// that a template cannot easily show, such as a null node or a text node passed as an element.
TEST(EngineTest, TreeLevelOperations) {
  html::Document document;
  HtmlNode* div = document.CreateElement("div");
  document.root()->AppendChild(div);
  // Attributes with a namespace are never directives.
  div->AppendAttribute("data-replace", "path:title", html::AttributeNamespace::XLink);
  // An empty value is enough for the debug directive to run; the engine then returns this element
  // from `LogNode`.
  div->AppendAttribute("data-debug", "");
  HtmlNode* textNode = document.CreateText("t");
  div->AppendChild(textNode);

  Engine engine = New(fixture());
  EXPECT_EQ(engine.GetAttributePrefix(), "data-");
  EXPECT_FALSE(engine.HasErrors());
  // A null tree and a single text node are accepted and do nothing, whereas `ProcessElement`
  // records an error for a text node.
  engine.ProcessNodes(nullptr);
  engine.ProcessNode(textNode);
  EXPECT_FALSE(engine.HasErrors());
  engine.ProcessElement(textNode);
  // ASSERT, because the next line indexes the list and must not run when it is empty.
  ASSERT_EQ(engine.GetErrors().size(), 1u);
  EXPECT_EQ(engine.GetErrors()[0].Message(), "Unsupported element type");

  engine.ProcessNodes(document.root());
  // The debug attribute is consumed, while the namespaced one, whose local name is that of a
  // directive, is written back with its prefix.
  EXPECT_EQ(engine.LogNode(), div);
  EXPECT_EQ(html::Render(*div), "<div xlink:data-replace=\"path:title\">t</div>");
  // Errors accumulate over calls on one engine, so this is still the one from `ProcessElement`;
  // the walk over the tree added none.
  EXPECT_EQ(engine.GetErrors().size(), 1u);
}

// A tree far deeper than the parser builds: the walk keeps its levels on
// the heap.
TEST(EngineTest, DeepTreeIsWalkedWithoutRecursion) {
  // Each new div becomes the parent of the next, giving a single chain of 100000 levels. A walk
  // that called itself once per level would risk running out of call stack here.
  html::Document document;
  HtmlNode* parent = document.root();
  for (int i = 0; i < 100000; ++i) {
    HtmlNode* div = document.CreateElement("div");
    // Matches i = 999, 1999 and so on up to 99999. The last of these is the deepest div, so the
    // expected `title="de"` also proves that the first descent reached the bottom.
    if (i % 1000 == 999) div->AppendAttribute("data-attributes", "title path:lang");
    parent->AppendChild(div);
    parent = div;
  }
  // At the bottom, a child that only the second descent reaches.
  HtmlNode* unwrapped = document.CreateElement("u");
  // Removing this tag moves the `b` up into the deepest div, and its replace directive runs only
  // if the walk descends there again.
  unwrapped->AppendAttribute("data-removetag", "");
  parent->AppendChild(unwrapped);
  unwrapped->AppendChild(document.CreateElement("b"));
  unwrapped->firstChild()->AppendAttribute("data-replace", "path:title");

  Engine engine = New(fixture());
  engine.ProcessNodes(document.root());
  EXPECT_FALSE(engine.HasErrors());
  // Renders the deepest div alone, not the whole chain.
  EXPECT_EQ(html::Render(*parent), "<div title=\"de\"><b>Titel</b></div>");
}

// Engines of repeated copies nest on the call stack; past the bound the
// repeat fails and the element stays.
TEST(EngineTest, RepeatNestingIsBounded) {
  // Builds divs nested in one another, each with a repeat of its own. `runNode` gives the engine
  // of a copy a nesting one higher than its own, so every level that repeats brings the bound one
  // step closer.
  html::Document document;
  HtmlNode* parent = document.root();
  // Goes a few levels past the bound so that the refusal is certain to be reached.
  constexpr std::size_t kLevels = kMaxRepeatNesting + 8;
  for (std::size_t i = 0; i < kLevels; ++i) {
    HtmlNode* div = document.CreateElement("div");
    // Each level needs its own name (n0, n1, n2 and so on), since a name bound further out would
    // fail with "Key already exists" instead. The list has one item, so each level makes one copy;
    // with three items the copies would triple at every level.
    div->AppendAttribute("data-repeat", "n" + std::to_string(i) + " path:one");
    parent->AppendChild(div);
    parent = div;
  }
  Engine engine = New(fixture());
  engine.ProcessNodes(document.root());
  ASSERT_TRUE(engine.HasErrors());
  // Only the message is checked, not the number of errors: an element whose repeat is refused
  // stays, and its children, which repeat too, are still walked.
  for (const Error& error : engine.GetErrors()) EXPECT_EQ(error.Message(), "repeat nested too deeply");
}

}  // namespace
}  // namespace zarn::engine

namespace zarn::engine {
namespace {

// Repetition that multiplies a tree stops once the document passes the
// memory limit, and nothing is written; the same template without a limit
// renders every copy.
TEST(EngineMemoryLimit, GrowthStopsAtTheLimit) {
  // The two nested repeats over 40 items make 40 * 40 = 1600 paragraphs, each with a text of 1000
  // characters, so a short page grows to more than 1600000 characters.
  auto dataset = std::make_shared<DataValue::Map>();
  DataValue::List items;
  for (int i = 0; i < 40; ++i) items.push_back(DataValue::Text(std::string(1000, 'x')));
  dataset->emplace("items", DataValue::FromList(std::move(items)));
  const std::string page =
      "<!DOCTYPE html><html><body><div data-repeat=\"a path:items\"><div data-repeat=\"b path:items\">"
      "<p data-replace=\"path:b\">x</p></div></div></body></html>";

  std::string unbounded;
  // Both engines use the same dataset one after the other. This works because a repeat erases its
  // names when a copy is done; if `a` or `b` stayed bound, the second run would fail for a reason
  // other than the limit.
  Engine free = New(dataset);
  free.ProcessHtml(unbounded, page);
  EXPECT_FALSE(free.OverBudget());
  // The texts alone make up 1600000 characters, and the tags around them push the output above
  // that.
  EXPECT_GT(unbounded.size(), 40u * 40u * 1000u);

  std::string bounded;
  Engine limited = New(dataset);
  // The limit is 256 * 1024 = 262144, far below the size of the full result, and has to be set
  // before processing starts. A repeat checks the budget before each copy and hands it on to the
  // copy's engine, so the inner repeat is bounded as well.
  limited.SetMemoryLimit(256 << 10).ProcessHtml(bounded, page);
  EXPECT_TRUE(limited.OverBudget());
  // Going over the limit leaves the output empty rather than cut off part of the way, so callers
  // can tell the two outcomes apart by `OverBudget`.
  EXPECT_EQ(bounded, "");
}

}  // namespace
}  // namespace zarn::engine

// The table of selector cases over parsed pages. Each row gives a selector,
// a page and the elements a browser's document.querySelectorAll returns for
// it, written as their ids (the tag name for an element without one).
#include <gtest/gtest.h>

#include <string>

#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/selector/selector.h"

namespace zarn::css {
namespace {

// One row. The expected text lists the matches in document order with one space between them; an
// empty string means no match, and a text starting with "error: " means the selector must not
// compile.
struct Case {
  const char* selector;
  const char* html;
  const char* expected;
};

// Gives the answer in the form of Case::expected. The search starts at the document's root node,
// above the html element, so html itself can be among the results.
std::string matchAll(std::string_view selectorText, std::string_view html) {
  Result<Selector> selector = Selector::Compile(selectorText);
  // Returned as text, so that a row can expect a certain message.
  if (!selector) return "error: " + selector.error().message;
  const std::unique_ptr<html::Document> document = html::ParseDocument(html);
  std::string out;
  for (const html::HtmlNode* node : selector->MatchAll(*document->root())) {
    if (!out.empty()) out += ' ';
    // An id with a space reads like two elements: "a b" is one element in the row with the escaped
    // space, but two for "#a.x, #b".
    out += node->AttributeOr("id", node->data());
  }
  return out;
}

// Parses the page afresh for each row, so rows cannot affect one another. EXPECT rather than
// ASSERT lets the remaining rows run after a failure.
void runTable(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(matchAll(c->selector, c->html), c->expected)
        << "selector: " << c->selector << "\nhtml: " << c->html;
  }
}

// The HTML parser lower-cases DIV but keeps the mixed case of foreignObject, linearGradient and
// viewBox inside svg. d is an HTML div again, as foreignObject holds HTML content.
constexpr const char* kTypes =
    "<div id=a></div><DIV id=b><p id=c></p></DIV>"
    "<svg id=s viewBox='0 0 1 1'><foreignObject id=f><div id=d></div></foreignObject>"
    "<linearGradient id=g></linearGradient></svg>";

// A type selector ignores case against HTML elements and compares exactly against foreign ones:
// "DiV" finds a, b and d, "SVG" finds nothing. The "*" row also lists html, head and body, which
// the parser adds when the text leaves them out.
TEST(SelectorCasesTest, TypeAndUniversal) {
  const Case kCases[] = {
      {"div", kTypes, "a b d"},
      {"DiV", kTypes, "a b d"},
      {"*", "<p id=a><b id=b></b></p>", "html head body a b"},
      {"body *", "<p id=a><b id=b></b></p>", "a b"},
      // Foreign elements keep the case of their names.
      {"foreignObject", kTypes, "f"},
      {"foreignobject", kTypes, ""},
      {"linearGradient", kTypes, "g"},
      {"svg", kTypes, "s"},
      {"SVG", kTypes, ""},
      {"[viewBox]", kTypes, "s"},
      {"[viewbox]", kTypes, ""},
      {"foreignObject > div", kTypes, "d"},
  };
  runTable(std::begin(kCases), std::end(kCases));
}

// The doctype matters: without it the page would be in quirks mode, where ids and classes match in
// any case. The class of c has spaces and a tab around its words, which split it; xy on b is a
// single word.
constexpr const char* kIdsAndClasses =
    "<!DOCTYPE html><p id=a class='x y'></p><p id=b class=xy></p><p id=c class=' y\tx '></p><p id=d class=X></p>"
    "<p id=A></p><p id=1a></p><p id='a b'></p><p id=\xC3\xA9></p><p id=e class='a:b'></p>";

// Backslashes are doubled for C++. In the row that finds "1a", hex 31 is the digit 1 and the space
// only ends the escape; written plainly, an identifier may not start with a digit. The E9 escape
// is U+00E9, the bytes C3 A9 in UTF-8, and an escaped colon does not start a pseudo-class.
TEST(SelectorCasesTest, IdsAndClassesAreCaseSensitive) {
  const Case kCases[] = {
      {".x", kIdsAndClasses, "a c"},
      {".X", kIdsAndClasses, "d"},
      {".x.y", kIdsAndClasses, "a c"},
      {"p.y.x#c", kIdsAndClasses, "c"},
      {".xy", kIdsAndClasses, "b"},
      {"#a", kIdsAndClasses, "a"},
      {"#A", kIdsAndClasses, "A"},
      {"#a.x, #b", kIdsAndClasses, "a b"},
      {"#\\31 a", kIdsAndClasses, "1a"},
      {"#\\31a", kIdsAndClasses, ""},  // \31a is one escape: U+031A
      {"#a\\ b", kIdsAndClasses, "a b"},
      {"#\\E9", kIdsAndClasses, "\xC3\xA9"},
      {"#\xC3\xA9", kIdsAndClasses, "\xC3\xA9"},
      {".a\\:b", kIdsAndClasses, "e"},
      {"[id='\\41']", kIdsAndClasses, "A"},
      {"[class=\"a\\:b\"]", kIdsAndClasses, "e"},
  };
  runTable(std::begin(kCases), std::end(kCases));
}

constexpr const char* kAttributes =
    "<a id=a href='http://x.org/page.html' hreflang=en-US title='one two three' rel=''></a>"
    "<a id=b href='/local' hreflang=en title=onetwo lang=EN></a>"
    "<a id=c></a><a id='q\"' title='say \"hi\"'></a>";

// An empty operand matches nothing with ~=, ^= and *=, while [rel=''] does match an empty value.
// |= takes the whole value or a prefix followed by a hyphen: "en" finds en and en-US, "en-" finds
// neither. ~= compares single words, so an operand with a space cannot match.
TEST(SelectorCasesTest, AttributeSelectors) {
  const Case kCases[] = {
      {"[href]", kAttributes, "a b"},
      {"[HREF]", kAttributes, "a b"},
      {"[rel]", kAttributes, "a"},
      {"[rel='']", kAttributes, "a"},
      {"a[href][title]", kAttributes, "a b"},
      {"[hreflang=en]", kAttributes, "b"},
      {"[hreflang=\"en\"]", kAttributes, "b"},
      {"[hreflang|=en]", kAttributes, "a b"},
      {"[hreflang|=EN]", kAttributes, "a b"},  // hreflang values ignore case on HTML elements
      {"[hreflang|=EN s]", kAttributes, ""},
      {"[hreflang|=EN i]", kAttributes, "a b"},
      {"[hreflang|=en-]", kAttributes, ""},
      {"[title~=two]", kAttributes, "a"},
      {"[title~='one two']", kAttributes, ""},
      {"[title~='']", kAttributes, ""},
      {"[href^=http]", kAttributes, "a"},
      {"[href^='']", kAttributes, ""},
      {"[href$='.html']", kAttributes, "a"},
      {"[href$=L i]", kAttributes, "a b"},
      {"[href*=x]", kAttributes, "a"},
      {"[href*=PAGE i]", kAttributes, "a"},
      {"[href*='']", kAttributes, ""},
      {"[lang=en]", kAttributes, "b"},
      {"[lang=en i]", kAttributes, "b"},
      {"[lang=en s]", kAttributes, ""},
      {"[title=ONETWO]", kAttributes, ""},
      {"[title='say \"hi\"']", kAttributes, "q\""},
      {"[title=\"say \\\"hi\\\"\"]", kAttributes, "q\""},
      {"[ title = onetwo ]", kAttributes, "b"},
  };
  runTable(std::begin(kCases), std::end(kCases));
}

// h, p1, p2, u and p4 are siblings in top; s1 lies in p1 and p3 in l1.
constexpr const char* kTree =
    "<div id=top><h1 id=h></h1><p id=p1><span id=s1></span></p>text<p id=p2></p>"
    "<ul id=u><li id=l1><p id=p3></p></li><li id=l2></li></ul><p id=p4></p></div>";

// From h1, "~ p" gives p1, p2 and p4 but not p3, which is a child of l1. In the last row the order
// inside the group does not matter: results come in document order, each once.
TEST(SelectorCasesTest, Combinators) {
  const Case kCases[] = {
      {"div p", kTree, "p1 p2 p3 p4"},
      {"div > p", kTree, "p1 p2 p4"},
      {"div>p", kTree, "p1 p2 p4"},
      {"h1 + p", kTree, "p1"},
      {"p + p", kTree, "p2"},  // text between them does not count
      {"h1 ~ p", kTree, "p1 p2 p4"},
      {"ul ~ *", kTree, "p4"},
      {"li p", kTree, "p3"},
      {"body li > p", kTree, "p3"},
      {"div > ul > li + li", kTree, "l2"},
      {"p ~ ul li", kTree, "l1 l2"},
      {"h1 + p > span", kTree, "s1"},
      {"html > body > div > p:first-of-type span", kTree, "s1"},
      {"span + p", kTree, ""},
      {"p, ul, h1", kTree, "h p1 p2 u p3 p4"},
  };
  runTable(std::begin(kCases), std::end(kCases));
}

constexpr const char* kChildren =
    "<div id=d><span id=s1></span> <p id=p1></p><p id=p2></p><span id=s2></span></div>"
    "<section id=e><em id=e1></em></section>";

// Positions count elements alone, not the white space after s1. The html element counts as first
// and only child though its parent is the document. "div > :only-of-type" is empty because d has
// two spans and two paragraphs.
TEST(SelectorCasesTest, ChildAndTypePositions) {
  const Case kCases[] = {
      {":first-child", kChildren, "html head d s1 e1"},
      {"div > :last-child", kChildren, "s2"},
      {":only-child", kChildren, "html e1"},
      {"div > :first-of-type", kChildren, "s1 p1"},
      {"div > :last-of-type", kChildren, "p2 s2"},
      {"p:last-of-type", kChildren, "p2"},
      {"body > :only-of-type", kChildren, "d e"},
      {"div > :only-of-type", kChildren, ""},
      {"em:only-of-type", kChildren, "e1"},
      {":root", kChildren, "html"},
      {":root > body > section", kChildren, "e"},
      {"body:root", kChildren, ""},
  };
  runTable(std::begin(kCases), std::end(kCases));
}

// Seven items, so the odd places are the same from either end.
constexpr const char* kList =
    "<ul><li id=l1></li><li id=l2></li><li id=l3></li><li id=l4></li><li id=l5></li><li id=l6></li>"
    "<li id=l7></li></ul>";
constexpr const char* kMixed =
    "<div><p id=p1></p><span id=s1></span><p id=p2></p><span id=s2></span><p id=p3></p></div>";

// n runs through 0, 1, 2 and so on, against places that start at 1. 3n-1 gives -1, 2, 5, 8, of
// which 2 and 5 exist; -2n+5 gives 5, 3, 1; -n gives nothing above 0. With "of", places are
// counted among the elements matching the list: l3 to l7 have l3, l5 and l7 at odd places.
TEST(SelectorCasesTest, NthPseudoClasses) {
  const Case kCases[] = {
      {"li:nth-child(2n+1)", kList, "l1 l3 l5 l7"},
      {"li:nth-child(odd)", kList, "l1 l3 l5 l7"},
      {"li:nth-child(even)", kList, "l2 l4 l6"},
      {"li:nth-child(-n+3)", kList, "l1 l2 l3"},
      {"li:nth-child(3)", kList, "l3"},
      {"li:nth-child(n+5)", kList, "l5 l6 l7"},
      {"li:nth-child(n)", kList, "l1 l2 l3 l4 l5 l6 l7"},
      {"li:nth-child(0n+0)", kList, ""},
      {"li:nth-child(-n)", kList, ""},
      {"li:nth-child(-2n+5)", kList, "l1 l3 l5"},
      {"li:nth-child(3n-1)", kList, "l2 l5"},
      {"li:nth-child( 3n - 1 )", kList, "l2 l5"},
      {"li:nth-child(99999999999)", kList, ""},
      {"li:nth-last-child(2)", kList, "l6"},
      {"li:nth-last-child(-n+2)", kList, "l6 l7"},
      {"li:nth-last-child(odd)", kList, "l1 l3 l5 l7"},
      {"li:nth-child(odd of :nth-child(n+3))", kList, "l3 l5 l7"},
      {"li:nth-last-child(1 of #l2, #l4)", kList, "l4"},
      {"p:nth-of-type(2)", kMixed, "p2"},
      {"div > :nth-of-type(2)", kMixed, "p2 s2"},
      {"div > :nth-last-of-type(1)", kMixed, "s2 p3"},
      {"div > :nth-last-of-type(2n)", kMixed, "s1 p2"},
  };
  runTable(std::begin(kCases), std::end(kCases));
}

// A comment leaves a paragraph empty, a space does not. For :checked the attribute's presence
// counts, so checked=false still matches, but a text input does not, and f without a type is one.
TEST(SelectorCasesTest, EmptyCheckedDisabledEnabled) {
  // The disabled fieldset f1 reaches the controls in it except those in its first legend, so i1
  // stays enabled while i2, i3 and the nested i4 do not. Option o1 is disabled through its
  // optgroup. The attribute has no effect on a or div.
  const Case kCases[] = {
      {"p:empty", "<p id=a></p><p id=b> </p><p id=c><!--x--></p><p id=d><br id=e></p>", "a c"},
      {"body :empty", "<p id=a></p><p id=d><br id=e></p>", "a e"},
      {":checked",
       "<input id=a type=checkbox checked><input id=b type=radio checked=false><input id=c type=text checked>"
       "<input id=d type=CHECKBOX checked><input id=e type=checkbox><input id=f checked>"
       "<select><option id=g selected></option><option id=h></option></select>",
       "a b d g"},
      {":disabled",
       "<button id=b1 disabled></button><button id=b2></button>"
       "<fieldset id=f1 disabled><legend id=l1><input id=i1></legend><legend id=l2><input id=i2></legend>"
       "<input id=i3><fieldset id=f2><input id=i4></fieldset></fieldset>"
       "<select id=s1><optgroup id=g1 disabled><option id=o1></option></optgroup>"
       "<option id=o2 disabled></option><option id=o3></option></select>"
       "<textarea id=t1 disabled></textarea><a id=a1 disabled></a><div id=v disabled></div>",
       "b1 f1 i2 i3 f2 i4 g1 o1 o2 t1"},
      {":enabled",
       "<button id=b1 disabled></button><button id=b2></button>"
       "<fieldset id=f1 disabled><legend id=l1><input id=i1></legend><legend id=l2><input id=i2></legend>"
       "</fieldset><select id=s1><optgroup id=g1 disabled><option id=o1></option></optgroup>"
       "<option id=o3></option></select><a id=a1 href=x></a>",
       "b2 i1 s1 o3"},
  };
  runTable(std::begin(kCases), std::end(kCases));
}

constexpr const char* kLogic = "<p id=a class=x></p><p id=b class=y></p><div id=c class=x></div>";
// p1 is a child of d1, p2 a grandchild of d2, and d3 is empty; the divs, h and p3 are siblings.
constexpr const char* kHas =
    "<div id=d1><p id=p1></p></div><div id=d2><span id=s1><p id=p2></p></span></div><div id=d3></div>"
    "<h1 id=h></h1><p id=p3></p>";

// :has looks from the element it stands on: "div:has(+ div p)" gives d1, because its next sibling
// d2 contains p2, while d2 is followed by the empty d3. A selector inside :is, :not or :has may
// still reach outward, as in "div:has(:is(body p))", where body lies above the div.
TEST(SelectorCasesTest, LogicalPseudoClasses) {
  const Case kCases[] = {
      {"p:not(.x)", kLogic, "b"},
      {"body > :not(p)", kLogic, "c"},
      {"body > :not(p, .y)", kLogic, "c"},
      {"body > :not(:not(.x))", kLogic, "a c"},
      {":is(p, div).x", kLogic, "a c"},
      {":where(.y, div)", kLogic, "b c"},
      {":is(body > p)", kLogic, "a b"},
      {":is(html p)", kLogic, "a b"},
      {"body > :not(html p)", kLogic, "c"},
      {":is(.x + p, p + div)", kLogic, "b c"},
      {"div:has(p)", kHas, "d1 d2"},
      {"div:has(> p)", kHas, "d1"},
      {"div:has(> span > p)", kHas, "d2"},
      {"div:has(> span p, > x)", kHas, "d2"},
      {"h1:has(+ p)", kHas, "h"},
      {"div:has(+ div)", kHas, "d1 d2"},
      {"div:has(~ p)", kHas, "d1 d2 d3"},
      {"div:has(~ h1 + p)", kHas, "d1 d2 d3"},
      {"div:has(+ div p)", kHas, "d1"},
      {"div:has(~ * > span)", kHas, "d1"},
      {":has(> p)", kHas, "body d1 s1"},
      {"div:not(:has(p))", kHas, "d3"},
      {":has(h1 + p)", kHas, "html body"},
      {"div:has(h1 + p)", kHas, ""},
      {"body:has(> div ~ h1)", kHas, "body"},
      {"div:has(:is(body p))", kHas, "d1 d2"},
      {"span:has(p) p", kHas, "p2"},
      {":has(> h1) > div:has(p):not(:has(> p))", kHas, "d2"},
  };
  runTable(std::begin(kCases), std::end(kCases));
}

// The contents of t hang apart from the tree, so t counts as empty and :has does not see them,
// though t itself is still a sibling and a first child.
TEST(SelectorCasesTest, TemplateContentsAreNotInTheTree) {
  constexpr const char* kPage =
      "<!DOCTYPE html><div id=d><template id=t><p id=tp><a id=ta href=x></a></p></template><p id=p></p></div>";
  const Case kCases[] = {
      {"template p", kPage, ""},
      {"p", kPage, "p"},
      {"template:empty", kPage, "t"},
      {"div:has(a)", kPage, ""},
      {"template + p", kPage, "p"},
      {":link", kPage, ""},
      {"div > :first-child", kPage, "t"},
  };
  runTable(std::begin(kCases), std::end(kCases));
}

TEST(SelectorCasesTest, QuirksModeIdsAndClassesIgnoreCase) {
  constexpr const char* kQuirks = "<p id=Main class='Box wide'></p><svg><g id=G class=Sc></g></svg>";
  // This doctype gives limited-quirks mode, in which ids and classes stay case-sensitive; the page
  // above has no doctype and is in full quirks mode.
  constexpr const char* kLimited =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"x\"><p id=Main class=Box></p>";
  const Case kCases[] = {
      {"#main", kQuirks, "Main"},
      {".box.WIDE", kQuirks, "Main"},
      {"#g.sc", kQuirks, "G"},
      {"[class=box i]", kQuirks, ""},  // attribute selectors keep their rules
      {"[id=main]", kQuirks, ""},
      {"#main", kLimited, ""},
      {".Box", kLimited, "Main"},
  };
  runTable(std::begin(kCases), std::end(kCases));
}

// The values of type, lang and align compare without case on HTML elements, with =, |= and ^=
// alike. g is an svg element, so it needs the i flag.
TEST(SelectorCasesTest, AttributeValuesHtmlComparesWithoutCase) {
  constexpr const char* kPage =
      "<!DOCTYPE html><input id=i type=TEXT><p id=p lang=FR-ca align=Center title=Hello></p>"
      "<svg><g id=g type=TEXT></g></svg>";
  const Case kCases[] = {
      {"[type=text]", kPage, "i"},  // on HTML elements only
      {"[type=text s]", kPage, ""},
      {"[type=text i]", kPage, "i g"},
      {"[lang|=fr]", kPage, "p"},
      {"[align^=cen]", kPage, "p"},
      {"[title=hello]", kPage, ""},  // not in the list
  };
  runTable(std::begin(kCases), std::end(kCases));
}

// :is and :where drop entries that are not valid there and keep the rest. An empty list matches
// nothing, which makes ":not(:is())" match every element. Pseudo-elements parse but select no
// element, while an unknown prefix makes the selector an error.
TEST(SelectorCasesTest, ForgivingListsNamespacesAndPseudoElements) {
  // HTML elements have a namespace, so "|p", which asks for none, finds nothing. On g, xml:lang is
  // in the XML namespace and lang in none.
  constexpr const char* kPage = "<!DOCTYPE html><p id=p></p><svg id=s><g id=g lang=x xml:lang=y></g></svg>";
  const Case kCases[] = {
      {":is()", kPage, ""},
      {":where(123, p)", kPage, "p"},
      {":is(p, :unknown, ::before)", kPage, "p"},
      {":not(:is())", "<!DOCTYPE html><p id=p>", "html head body p"},
      {"*|p", kPage, "p"},
      {"|p", kPage, ""},
      {"*|g", kPage, "g"},
      {"[*|lang]", kPage, "g"},
      {"[|lang]", kPage, "g"},
      {"p::before", kPage, ""},
      {"::after, p", kPage, "p"},
      {":first-line", kPage, ""},
      {"ns|p", kPage, "error: unknown namespace prefix 'ns' at position 0"},
  };
  runTable(std::begin(kCases), std::end(kCases));
}

// :checked follows the state of the control, :default the attributes: of r1 and r2, one group, the
// last is checked, but both are :default.
TEST(SelectorCasesTest, CheckedFollowsSelectedness) {
  // In the first select nothing is marked, so the first option that is not disabled is taken, b.
  // The second allows one choice, so the later of d and e wins. With size=2 nothing is taken by
  // default, and k is in no select. r3 and r4 share a name, but r4 has a form owner and r3 has
  // none, so they are separate groups.
  constexpr const char* kPage =
      "<!DOCTYPE html><select><option id=a disabled></option><option id=b></option><option id=c></option></select>"
      "<select><option id=d selected></option><option id=e selected></option></select>"
      "<select multiple><option id=f selected></option><option id=g selected></option><option id=h></option>"
      "</select><select size=2><option id=i></option></select>"
      "<select><optgroup><option id=j></option></optgroup></select><datalist><option id=k></option></datalist>"
      "<input id=r1 type=radio name=n checked><input id=r2 type=radio name=n checked>"
      "<input id=r3 type=radio name=m checked><form><input id=r4 type=radio name=m checked></form>";
  const Case kCases[] = {
      {":checked", kPage, "b e f g j r2 r3 r4"},
      {":default", kPage, "d e f g r1 r2 r3 r4"},
      {"option:not(:checked)", kPage, "a c d h i k"},
  };
  runTable(std::begin(kCases), std::end(kCases));
}

// A link needs href, which may be empty, as on a; the link element l does not count. font-face is
// a reserved name, not a custom element, so it is defined, while my-el and the p with an is
// attribute have no definition.
TEST(SelectorCasesTest, StaticUserAndDocumentStates) {
  constexpr const char* kPage =
      "<!DOCTYPE html><a id=a href></a><a id=b></a><area id=c href=x><link id=l href=x>"
      "<svg><a id=sa href=x></a></svg><my-el id=m></my-el><p id=p is=x-y></p><font-face id=ff></font-face>";
  const Case kCases[] = {
      {":link", kPage, "a c sa"},
      {":any-link", kPage, "a c sa"},
      {":visited, :hover, :active, :focus, :focus-visible, :focus-within, :target", kPage, ""},
      {":not(:defined)", kPage, "m p"},
      {":scope", kPage, "html"},
      {":scope > body", kPage, "body"},
  };
  runTable(std::begin(kCases), std::end(kCases));
}

TEST(SelectorCasesTest, FormStates) {
  // n is above its max. n2 is within its range, but with step 2 from min 1 the allowed values are
  // 1, 3, 5, so 2 is invalid without being out of range. s is required and its selected option has
  // an empty value.
  constexpr const char* kPage =
      "<!DOCTYPE html><form id=f><input id=t required placeholder=x><input id=ro readonly value=v>"
      "<input id=n type=number min=1 max=9 value=20><input id=n2 type=number min=1 step=2 value=2>"
      "<input id=e type=email value=a@b><input id=e2 type=email value=a@><input id=cb type=checkbox>"
      "<input id=r type=radio name=g><progress id=pr></progress><textarea id=ta></textarea>"
      "<button id=b></button><input id=h type=hidden></form>"
      "<select id=s required><option id=o value=''>pick</option><option id=o2>x</option></select>"
      "<div id=ce contenteditable><span id=cs></span></div><svg id=sv></svg>";
  // One invalid control makes the form f invalid too. r is indeterminate as no radio of its group
  // is checked, pr because it has no value. cs is editable through ce, and b is :default as the
  // form's first submit button.
  const Case kCases[] = {
      {":required", kPage, "t s"},
      {":optional", kPage, "ro n n2 e e2 cb r ta b h"},
      {":read-write", kPage, "t n n2 e e2 ta ce cs"},
      {"body :read-only", kPage, "f ro cb r pr b h s o o2"},  // an HTML element state only
      {":placeholder-shown", kPage, "t"},
      {":indeterminate", kPage, "r pr"},
      {":in-range", kPage, "n2"},
      {":out-of-range", kPage, "n"},
      {":invalid", kPage, "f t n n2 e2 s"},
      {":valid", kPage, "e cb r ta b"},  // a read-only input is not validated
      {":default", kPage, "b"},
  };
  runTable(std::begin(kCases), std::end(kCases));
}

// A language range may skip parts of the tag: de-CH matches de-Latn-CH, but de-Latn-CH-1901 asks
// for more than the tag has. Elements without a language of their own inherit one. On g xml:lang
// wins over lang; on mi plain lang is not read, so it takes the language of html.
TEST(SelectorCasesTest, LanguageAndDirection) {
  // With dir=auto the text decides: 123 has no strong letter and gives ltr, the Hebrew letter
  // U+05D0 in e gives rtl. bdi without dir works as auto, tel without dir is ltr, and the unknown
  // value on f is ignored, so it inherits rtl from r.
  constexpr const char* kPage =
      "<!DOCTYPE html><html lang=de-Latn-CH><meta http-equiv=content-language content=fr><body>"
      "<p id=a lang=en-US></p><p id=b lang=''></p><p id=c lang=i-klingon></p>"
      "<svg><g id=g xml:lang=it lang=es></g></svg><math><mi id=mi lang=ko></mi></math>"
      "<div id=r dir=rtl><p id=d dir=auto>123</p><p id=e dir=auto>\xD7\x90</p><input id=tel type=tel>"
      "<bdi id=bd>abc</bdi><p id=f dir=bogus></p></div>";
  constexpr const char* kPragma =
      "<!DOCTYPE html><meta http-equiv=content-language content='sv, en'>"
      "<meta http-equiv=Content-Language content=' nb x'><p id=p></p>";
  const Case kCases[] = {
      // The browser compared in the differential test has only the older
      // prefix matching and rejects lists, strings and "*": these follow
      // the standard.
      {":lang(de-CH)", kPage, "html head meta body svg math mi r d e tel bd f"},
      {":lang(\"*-CH\")", kPage, "html head meta body svg math mi r d e tel bd f"},
      {":lang(en, it)", kPage, "a g"},
      {":lang(i)", kPage, "c"},
      {":lang(en-us)", kPage, "a"},
      {":lang(\\*-US)", kPage, "a"},
      {":lang(de-Latn-CH-1901)", kPage, ""},
      // The last content-language pragma without a comma gives its first
      // word (the browser takes the attribute's whole text).
      {":lang(nb)", kPragma, "html head meta meta body p"},
      {":lang(sv)", kPragma, ""},
      {":dir(rtl)", kPage, "r e f"},
      {"#r :dir(ltr)", kPage, "d tel bd"},
  };
  runTable(std::begin(kCases), std::end(kCases));
}

// The value of name compares with case on meta, so m2, with Description, is left out.
TEST(SelectorCasesTest, PageStepSelectors) {
  // Selectors the page steps compile, over a page of their kind.
  constexpr const char* kPage =
      "<!DOCTYPE html><html lang=de><head><title>T</title><meta id=m1 name=description content=x>"
      "<meta id=m2 name=Description content=y></head><body><img id=i1 src=a.png><a id=a1 href=/></a>"
      "<table id=t><tr><th id=h1 data-vorlin-head=x></th></tr></table>"
      "<script id=j data-vorlin-role=translations>{}</script><script id=k data-vorlin-role=other></script>";
  const Case kCases[] = {
      {"meta[name=description]", kPage, "m1"},
      {"img", kPage, "i1"},
      {"a", kPage, "a1"},
      {"[data-vorlin-head]", kPage, "h1"},
      {"script[data-vorlin-role=translations]", kPage, "j"},
      {"body", kPage, "body"},
      {"html[lang]", kPage, "html"},
  };
  runTable(std::begin(kCases), std::end(kCases));
}

}  // namespace
}  // namespace zarn::css

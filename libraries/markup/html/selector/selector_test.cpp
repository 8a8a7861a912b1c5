// Selector behaviour on trees built through the Document API: compile
// errors, nesting bounds, backtracking, sibling positions over long lists
// and the entry points. selector_cases_test.cpp holds the table over parsed
// pages.
#include "libraries/markup/html/selector/selector.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <set>
#include <string>
#include <utility>

namespace zarn::css {
namespace {

using html::Document;
using html::HtmlNode;

// Attributes are appended in list order before the node becomes the last child of its parent, so
// the order of calls is the order of siblings. The new node is returned so that it can serve as
// the parent of the next call.
HtmlNode* element(HtmlNode* parent, std::string_view tag,
                  std::initializer_list<std::pair<std::string_view, std::string_view>> attributes = {}) {
  HtmlNode* node = parent->document().CreateElement(tag);
  for (const auto& [key, value] : attributes) node->AppendAttribute(key, value);
  parent->AppendChild(node);
  return node;
}

// The ids of the nodes (the tag name where there is none), space-separated.
std::string ids(const std::vector<HtmlNode*>& nodes) {
  // An empty node list gives an empty string, which is how the tables below write "no match". Ids
  // are joined in the order of the list, so comparing the string checks the order of results as
  // well as their number.
  std::string out;
  for (const HtmlNode* node : nodes) {
    if (!out.empty()) out += ' ';
    // The tag name stands in for a missing id, so an unexpected node without an id still shows up
    // in the failure text.
    out += node->AttributeOr("id", node->data());
  }
  return out;
}

// Success and failure both become one string, so a table row or a nesting check needs a single
// comparison. A selector that compiles by mistake shows up as "compiled" against the message that
// was expected.
std::string compileError(std::string_view text) {
  Result<Selector> selector = Selector::Compile(text);
  return selector ? "compiled" : selector.error().message;
}

TEST(SelectorCompileTest, SyntaxErrorsNameThePosition) {
  struct Case {
    const char* selector;
    const char* message;
  };
  // Positions count from 0, and an error at the end of the text gives its length: "div," reports
  // 4. A bad nth expression is reported where the argument starts, not at the wrong character, so
  // ":nth-child(2n+-1)" gives 11, the length of ":nth-child(". Unknown pseudo-classes are reported
  // at their colon, as in "a:foo(b)" at 1.
  const Case kCases[] = {
      {"", "empty selector"},
      {"   ", "empty selector"},
      {"div,", "unexpected end of selector at position 4"},
      {",div", "unexpected token ',' at position 0"},
      {"div,,p", "unexpected token ',' at position 4"},
      {"div >", "unexpected end of selector at position 5"},
      {"div > > p", "unexpected token '>' at position 6"},
      {"> p", "unexpected token '>' at position 0"},
      {"div)", "unexpected token ')' at position 3"},
      {"p!", "unexpected token '!' at position 1"},
      {"#", "expected name after '#' at position 1"},
      {"#1a", "expected name after '#' at position 1"},
      {".", "expected name after '.' at position 1"},
      {"p. a", "expected name after '.' at position 2"},
      {"[", "expected attribute name at position 1"},
      {"[1]", "expected attribute name at position 1"},
      {"[a", "expected ']' at position 2"},
      {"[a=b", "expected ']' at position 4"},
      {"[a=b c]", "invalid attribute flag 'c' at position 5"},
      {"[a!=b]", "invalid attribute operator '!' at position 2"},
      {"[a é]", "invalid attribute operator 'é' at position 3"},
      {"[a=]", "expected attribute value instead of ']' at position 3"},
      {"[a=1]", "expected attribute value instead of '1' at position 3"},
      {"[a=\"b]", "unterminated string at position 3"},
      {"[a='b\nc']", "unterminated string at position 3"},
      {"[a=b}", "expected ']' instead of '}' at position 4"},
      {":", "expected pseudo-class name at position 1"},
      {":hovered", "unknown pseudo-class ':hovered' at position 0"},
      {"a:foo(b)", "unknown pseudo-class ':foo()' at position 1"},
      {":first-child(1)", "unknown pseudo-class ':first-child()' at position 0"},
      {"p::befor", "unknown pseudo-element '::befor' at position 1"},
      {"p::before > a", "unexpected token '>' at position 10"},
      {"p::before a", "unexpected token 'a' at position 10"},
      {"p::before.x", "unexpected token '.' at position 9"},
      {"p::before:first-child", "unexpected pseudo-class ':first-child' after a pseudo-element at position 9"},
      {":not(::before)", "pseudo-element '::before' not allowed here at position 5"},
      {"::part()", "unexpected token ')' at position 7"},
      {":not(", "unexpected end of selector at position 5"},
      {":not()", "unexpected token ')' at position 5"},
      {":not(a", "expected ')' at position 6"},
      {":not(a b]", "expected ')' instead of ']' at position 8"},
      {":has()", "unexpected token ')' at position 5"},
      {":has(> )", "unexpected token ')' at position 7"},
      {":has(:has(a))", ":has() cannot be nested at position 5"},
      {":has(:not(:has(a)))", ":has() cannot be nested at position 10"},
      {":is(:not(:is(", "expected ')' at position 13"},
      {":lang()", "expected language range at position 6"},
      {":dir()", "expected direction at position 5"},
      {":nth-child()", "invalid nth expression at position 11"},
      {":nth-child(x)", "invalid nth expression at position 11"},
      {":nth-child(+ 2)", "invalid nth expression at position 11"},
      {":nth-child(- n)", "invalid nth expression at position 11"},
      {":nth-child(2 n)", "invalid nth expression at position 11"},
      {":nth-child(2n1)", "invalid nth expression at position 11"},
      {":nth-child(2n+)", "invalid nth expression at position 11"},
      {":nth-child(2n+-1)", "invalid nth expression at position 11"},
      {":nth-child(oddx)", "invalid nth expression at position 11"},
      {":nth-child(2", "unexpected end of selector at position 12"},
      {":nth-child(1 of)", "unexpected token ')' at position 15"},
      {":nth-of-type(1 of p)", "invalid nth expression at position 13"},
      {"div|p", "unknown namespace prefix 'div' at position 0"},
      {"[svg|href]", "unknown namespace prefix 'svg' at position 1"},
      {"*|", "expected name after '|' at position 2"},
      {"p|", "unknown namespace prefix 'p' at position 0"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
  // selector tells which row failed.
  for (const Case& c : kCases) {
    EXPECT_EQ(compileError(c.selector), c.message) << c.selector;
  }
}

TEST(SelectorCompileTest, ValidSyntaxVariantsCompile) {
  // These rows check acceptance only, not what the selectors match. In "\\31 23" the selector text
  // holds the CSS escape \31 and a space that ends it, so the class name is "123". The "|" rows
  // use "*" or an empty prefix, since a named prefix is an error, and "[a|=b]" must still be read
  // as an operator.
  const char* const kValid[] = {
      "*",
      "  div  ",
      "div,p , span",
      "a>b+c~d e",
      "a > b + c ~ d\te\n f",
      "[ a ]",
      "[a = \"b\" i ]",
      "[a='b' S]",
      "[a~=b][a|=b][a^=b][a$=b][a*=b]",
      "#-a.--b.\\31 23",
      ":NOT(a):Is(b):where(c)",
      ":nth-child( 2n + 1 )",
      ":nth-child(-n+3):nth-child(+n):nth-child(N):nth-child(-2n- 1):nth-child(5):nth-child(-5)",
      ":nth-child(EVEN):nth-last-child(odd):nth-of-type(3n):nth-last-of-type(n-1)",
      ":nth-child(2n+1 of li.a, p)",
      ":has(> a):has(+ b):has(~ c d):has(e, f)",
      ":first-child:last-child:only-child:first-of-type:last-of-type:only-of-type",
      ":empty:root:checked:disabled:enabled",
      // Forgiving lists drop what does not parse.
      ":is()",
      ":where(123, p)",
      ":is(a,)",
      ":is(, a, ::before, :foo, a[=b], :not(a !b))",
      "*|*, |p, *|p, [*|lang], [|lang], [a|=b]",
      "::before, p::after, ::first-line, a::marker, ::-webkit-scrollbar, ::part(x y), :before",
      ":lang(en, \"de-*\", \\*-CH):dir(rtl):dir(LTR)",
      ":link:any-link:visited:hover:active:focus:focus-visible:focus-within:target:scope:defined",
      ":read-only:read-write:required:optional:placeholder-shown:default:indeterminate",
      ":in-range:out-of-range:valid:invalid",
  };
  for (const char* text : kValid) {
    EXPECT_EQ(compileError(text), "compiled") << text;
  }
}

TEST(SelectorCompileTest, CompileSingleRejectsAGroupOnly) {
  // Commas inside :not() and :is() separate arguments and do not make a group; only a comma at the
  // top level does.
  EXPECT_TRUE(Selector::CompileSingle("div > p:not(.a, .b):is(x, y)").has_value());
  Result<Selector> group = Selector::CompileSingle("div, p");
  // ASSERT ends the test here if the group compiled, so error() is not read from a result that
  // holds a selector.
  ASSERT_FALSE(group.has_value());
  EXPECT_EQ(group.error().message, "selector group not allowed, found ',' at position 3");
  EXPECT_TRUE(Selector::Compile("div, p").has_value());
}

// Each copy of `open` must leave exactly one parenthesis open, because one ")" is added per level.
// For example, nested(":not(", 2, "a") gives ":not(:not(a))", and ":nth-child(1 of " works in the
// same way.
std::string nested(std::string_view open, int levels, std::string_view inner) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  text += inner;
  for (int i = 0; i < levels; ++i) text += ')';
  return text;
}

TEST(SelectorCompileTest, NestingIsBounded) {
  // 32 levels are the most that compile, and 33 are refused. The :is() row also shows that a
  // forgiving list does not swallow this error: the whole selector fails instead of the inner
  // argument being dropped.
  EXPECT_EQ(compileError(nested(":not(", 32, "a")), "compiled");
  EXPECT_EQ(compileError(nested(":is(", 33, "a")), "selector nested too deeply");
  EXPECT_EQ(compileError(nested(":nth-child(1 of ", 33, "a")), "selector nested too deeply");
  // The kinds of pseudo-class share one count: 16 levels of :where() around 17 of :not() make 33,
  // though neither kind alone goes past the bound.
  EXPECT_EQ(compileError(nested(":where(", 16, nested(":not(", 17, "a"))), "selector nested too deeply");
  // A hostile selector is refused long before the end.
  EXPECT_EQ(compileError(nested(":not(", 10000, "a")), "selector nested too deeply");
  // A bare parenthesis opens no nesting level, so the first one is already a syntax error and the
  // length of the text does not matter.
  EXPECT_EQ(compileError(std::string(100000, '(')), "unexpected token '(' at position 0");
}

TEST(SelectorMatchTest, DeepestNestingStillMatches) {
  Document document;
  HtmlNode* body = element(document.root(), "body");
  element(body, "a", {{"id", "x"}});
  // The second element shows that the result depends on the argument: with an odd number of :not()
  // the answer would be "y" instead of "x".
  element(body, "b", {{"id", "y"}});
  // An even number of :not() is the identity.
  Result<Selector> selector = Selector::Compile(nested(":not(", 32, "a"));
  ASSERT_TRUE(selector.has_value());
  EXPECT_EQ(ids(selector->MatchAll(*body)), "x");
}

TEST(SelectorMatchTest, EntryPointsAndDocumentOrder) {
  Document document;
  HtmlNode* div = element(document.root(), "div", {{"id", "d1"}});
  HtmlNode* p = element(div, "p", {{"id", "p1"}});
  element(p, "div", {{"id", "d2"}});
  element(div, "p", {{"id", "p2"}});
  // The text node is there to be refused by Matches() below. It also makes p2 the last element but
  // not the last child.
  div->AppendChild(document.CreateText("text"));

  Result<Selector> group = Selector::Compile("p, div");
  ASSERT_TRUE(group.has_value());
  // Document order, not the order of the group; the root is not tested.
  EXPECT_EQ(ids(group->MatchAll(*div)), "p1 d2 p2");
  // The subtree variants test the node they are given too, so d1 comes first here and is absent
  // from the MatchAll() result above.
  EXPECT_EQ(ids(group->MatchAllInSubtree(*div)), "d1 p1 d2 p2");
  EXPECT_EQ(group->MatchFirst(*div)->AttributeOr("id"), "p1");
  EXPECT_EQ(group->MatchFirstInSubtree(*div), div);
  EXPECT_EQ(ids(group->MatchAll(*document.root())), "d1 p1 d2 p2");
  EXPECT_TRUE(group->Matches(*p));
  EXPECT_FALSE(group->Matches(*div->lastChild()));  // the text
  // The root of the tree is the document node, not an element, so even a selector that matches its
  // child does not match it.
  EXPECT_FALSE(group->Matches(*document.root()));

  Result<Selector> none = Selector::Compile("span");
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->MatchFirst(*div), nullptr);
  EXPECT_EQ(none->MatchFirstInSubtree(*div), nullptr);
  EXPECT_TRUE(none->MatchAll(*div).empty());

  // A leaf root: nothing below it; its subtree is itself.
  HtmlNode* leaf = div->lastChild()->prevSibling();
  EXPECT_EQ(group->MatchFirst(*leaf), nullptr);
  EXPECT_EQ(ids(group->MatchAllInSubtree(*leaf)), "p2");
}

TEST(SelectorMatchTest, CombinatorsLookOutsideTheQueryRoot) {
  // As in a browser, the query root limits the results, not the elements
  // that the combinators may reach.
  Document document;
  // The section lies above the div that is queried, so the selector can match only if the search
  // for ancestors climbs past the query root.
  HtmlNode* section = element(document.root(), "section");
  HtmlNode* div = element(section, "div");
  element(div, "p", {{"id", "inner"}});
  Result<Selector> selector = Selector::Compile("section p");
  ASSERT_TRUE(selector.has_value());
  EXPECT_EQ(ids(selector->MatchAll(*div)), "inner");
}

TEST(SelectorMatchTest, BacktrackingFindsTheRightAncestorAndSibling) {
  // <a id=a1><b id=b1><a id=a2><b id=b2><c id=c1></c></b></a></b></a> plus
  // siblings for the sibling combinators.
  Document document;
  // The nodes end up as a1 > b1, with x (holding c1), b2 (holding c2), q1, r1, q2 and s1 under b1
  // in that order. The expected ids below follow from this order.
  HtmlNode* a1 = element(document.root(), "a", {{"id", "a1"}});
  HtmlNode* b1 = element(a1, "b", {{"id", "b1"}});
  HtmlNode* x = element(b1, "x", {{"id", "x"}});
  element(x, "c", {{"id", "c1"}});
  HtmlNode* b2 = element(b1, "b", {{"id", "b2"}});
  element(b2, "c", {{"id", "c2"}});
  element(b1, "q", {{"id", "q1"}});
  element(b1, "r", {{"id", "r1"}});
  element(b1, "q", {{"id", "q2"}});
  element(b1, "s", {{"id", "s1"}});

  struct Case {
    const char* selector;
    const char* expected;
  };
  // An empty expectation means that no node may match: "a > b > c" fails because c1's parent is x,
  // and c2's parent b2 sits in b1, not in an a. For "x ~ q + r ~ s", s1 has r1 before it, q1
  // stands directly before r1, and x comes before q1.
  const Case kCases[] = {
      // The nearest b above c2 is b2, whose parent is no a; b1's is.
      {"a > b c", "c1 c2"},
      {"a > b > c", ""},
      {"a > b > b > c", "c2"},
      {"a b b c", "c2"},
      {"a x > c", "c1"},
      {"q + r + q", "q2"},
      {"q ~ s", "s1"},
      {"x ~ q + r ~ s", "s1"},
      {"x ~ r + q", "q2"},
      {"b ~ q", "q1 q2"},
      {"a > b > x ~ b > c", "c2"},
      {"x ~ b c", "c2"},
      {"b > x + b > c", "c2"},
      {"q + b", ""},
  };
  for (const Case& c : kCases) {
    Result<Selector> selector = Selector::Compile(c.selector);
    ASSERT_TRUE(selector.has_value()) << c.selector;
    EXPECT_EQ(ids(selector->MatchAll(*document.root())), c.expected) << c.selector;
  }
}

// The position of an element among its siblings, counted plainly, for
// comparison with the matcher's remembered positions.
bool nthPlain(const HtmlNode& node, long a, long b, bool fromBack, bool ofType) {
  // Positions count from 1, so the count starts with the node itself and grows by one for each
  // sibling that counts on the chosen side.
  long index = 1;
  for (const HtmlNode* s = fromBack ? node.nextSibling() : node.prevSibling(); s != nullptr;
       s = fromBack ? s->nextSibling() : s->prevSibling()) {
    // Text between elements does not move a position. For the of-type forms only siblings with the
    // same tag name count.
    if (s->IsElement() && (!ofType || s->data() == node.data())) ++index;
  }
  // This case has to come first, because a remainder by zero is undefined.
  if (a == 0) return index == b;
  // The index must equal a*n+b for a whole n of 0 or more. With -1n+4, index 3 gives (3-4)/-1 = 1
  // and matches, while index 5 gives 1/-1 = -1 and does not. The remainder test comes first, so
  // the division is exact.
  return (index - b) % a == 0 && (index - b) / a >= 0;
}

TEST(SelectorMatchTest, SiblingPositionsOverLongListsAgreeWithPlainCounting) {
  // Several parents, many siblings of mixed types with nested children, so
  // that the remembered positions of one list are interleaved with others.
  Document document;
  HtmlNode* body = element(document.root(), "body");
  const char* const kTypes[] = {"li", "dt", "li", "dd", "li"};
  for (int list = 0; list < 3; ++list) {
    HtmlNode* ul = element(body, "ul");
    for (int i = 0; i < 90; ++i) {
      // Since 7 % 5 is 2, the index moves two slots per item, and each run of five items holds
      // three li, one dt and one dd. Adding `list` starts each parent at another slot, so their
      // patterns differ.
      HtmlNode* item = element(ul, kTypes[(i * 7 + list) % 5]);
      // The nested children come between two items in document order, so a query turns to another
      // sibling list and then has to come back to this one.
      if (i % 3 == 0) {
        element(item, "li");
        element(item, "dd");
      }
      if (i % 11 == 0) ul->AppendChild(document.CreateText(" "));
    }
  }

  struct Form {
    const char* name;
    bool fromBack;
    bool ofType;
  };
  const Form kForms[] = {{"nth-child", false, false},
                         {"nth-last-child", true, false},
                         {"nth-of-type", false, true},
                         {"nth-last-of-type", true, true}};
  // The pairs cover distinct shapes: {0, 7} is a single position, {-1, 4} and {-2, 9} stop at an
  // upper bound, {5, -2} begins at 3 because n = 0 gives -2, and {1, 80} begins far into the list.
  const std::pair<long, long> kExpressions[] = {{2, 1}, {3, 0}, {0, 7}, {-1, 4}, {5, -2}, {1, 80}, {-2, 9}};
  for (const Form& form : kForms) {
    for (const auto& [a, b] : kExpressions) {
      // std::to_string() writes the minus sign itself, so a plus is added only when b is not
      // negative: {5, -2} gives "5n-2" and {0, 7} gives "0n+7".
      const std::string text = std::string(":") + form.name + "(" + std::to_string(a) + "n" +
                               (b < 0 ? "" : "+") + std::to_string(b) + ")";
      Result<Selector> selector = Selector::Compile(text);
      ASSERT_TRUE(selector.has_value()) << text;
      // Through "~ *" the positions are asked for right to left as well.
      Result<Selector> before = Selector::Compile(text + " ~ *");
      ASSERT_TRUE(before.has_value()) << text;
      std::vector<HtmlNode*> expected;
      std::vector<HtmlNode*> expectedBefore;
      std::set<const HtmlNode*> matching;
      // The walk visits the nodes below body in document order, the order in which MatchAll()
      // returns them, so the vectors can be compared directly.
      for (const HtmlNode* n = body->firstChild(); n != nullptr; n = html::NextInTree(n, body)) {
        if (n->IsElement() && nthPlain(*n, a, b, form.fromBack, form.ofType)) {
          expected.push_back(const_cast<HtmlNode*>(n));
          matching.insert(n);
        }
      }
      for (const HtmlNode* n = body->firstChild(); n != nullptr; n = html::NextInTree(n, body)) {
        // An element belongs in the list if any earlier sibling matched. The break adds it once
        // however many did, as MatchAll() lists it once.
        for (const HtmlNode* s = n->prevSibling(); n->IsElement() && s != nullptr; s = s->prevSibling()) {
          if (matching.contains(s)) {
            expectedBefore.push_back(const_cast<HtmlNode*>(n));
            break;
          }
        }
      }
      EXPECT_EQ(selector->MatchAll(*body), expected) << text;
      EXPECT_EQ(before->MatchAll(*body), expectedBefore) << text << " ~ *";
    }
  }
}

TEST(SelectorMatchTest, NthChildOfSelectorCountsOnlyMatchingSiblings) {
  Document document;
  HtmlNode* ul = element(document.root(), "ul");
  for (int i = 1; i <= 12; ++i) {
    // Items 3, 6, 9 and 12 get class x and the other eight get y. The strings built here live
    // until the call returns, so the views passed to element() stay valid while it uses them.
    element(ul, "li", {{"id", "i" + std::to_string(i)}, {"class", i % 3 == 0 ? "x" : "y"}});
  }
  struct Case {
    const char* selector;
    const char* expected;
  };
  // The position is counted among the siblings that match the inner selector: the x items are 3,
  // 6, 9 and 12, so the second is i6 and the odd ones are i3 and i9. The element itself must match
  // too, so ".z" gives nothing.
  const Case kCases[] = {
      {":nth-child(2 of .x)", "i6"},
      {":nth-child(odd of .x)", "i3 i9"},
      {":nth-last-child(1 of .x)", "i12"},
      {":nth-last-child(-n+2 of .y)", "i10 i11"},
      {"li:nth-child(2n of :not(.x))", "i2 i5 i8 i11"},
      {":nth-child(1 of .z)", ""},
  };
  for (const Case& c : kCases) {
    Result<Selector> selector = Selector::Compile(c.selector);
    ASSERT_TRUE(selector.has_value()) << c.selector;
    EXPECT_EQ(ids(selector->MatchAll(*ul)), c.expected) << c.selector;
  }
}

TEST(SelectorMatchTest, DeepTreesAndLongSelectorsNeedNoStack) {
  constexpr int kDepth = 100000;
  Document document;
  HtmlNode* node = document.root();
  // Each node becomes the parent of the next, which makes a single chain. The last step has i =
  // 99999, so the leaf's parent is a b.
  for (int i = 0; i < kDepth; ++i) node = element(node, i % 2 == 0 ? "a" : "b");
  element(node, "c", {{"id", "leaf"}});

  Result<Selector> descendant = Selector::Compile("a b a c");
  ASSERT_TRUE(descendant.has_value());
  EXPECT_EQ(ids(descendant->MatchAll(*document.root())), "leaf");
  // Nothing matches x, so every ancestor chain is tried and given up on once.
  Result<Selector> missing = Selector::Compile("x a c");
  ASSERT_TRUE(missing.has_value());
  // Climbing to the root again from each of the 50000 a elements would take about 2.5 billion
  // steps, so this line also guards against quadratic time.
  EXPECT_EQ(missing->MatchFirst(*document.root()), nullptr);
  Result<Selector> has = Selector::Compile("a:has(> c)");
  ASSERT_TRUE(has.has_value());
  // The only c is a child of a b, so no a has it as a child. Each a on the chain still has to be
  // tested.
  EXPECT_EQ(has->MatchAll(*document.root()).size(), 0u);

  // A selector of thousands of compounds.
  std::string text;
  // The text ends in "b c" like the chain itself, and its 5000 ancestors fit easily into the
  // 100000 levels, so the leaf must match.
  for (int i = 0; i < 5000; ++i) text += i % 2 == 0 ? "a " : "b ";
  text += "c";
  Result<Selector> longSelector = Selector::Compile(text);
  ASSERT_TRUE(longSelector.has_value());
  EXPECT_EQ(ids(longSelector->MatchAll(*document.root())), "leaf");
}

TEST(SelectorMatchTest, ArbitraryTextNeverCrashesCompileOrMatch) {
  // Pieces of selector syntax strung together at random (a fixed seed):
  // whatever compiles is matched against a small page of every kind of node.
  const std::string_view kPieces[] = {"a",
                                      "b",
                                      "*",
                                      "#",
                                      ".",
                                      "[",
                                      "]",
                                      "=",
                                      "~=",
                                      "|=",
                                      "^=",
                                      "$=",
                                      "*=",
                                      "\"",
                                      "'",
                                      "(",
                                      ")",
                                      ":",
                                      ",",
                                      ">",
                                      "+",
                                      "~",
                                      " ",
                                      "\\",
                                      "-",
                                      "n",
                                      "2",
                                      "0",
                                      "i",
                                      "of ",
                                      ":not(",
                                      ":is(",
                                      ":has(",
                                      ":nth-child(",
                                      ":nth-last-of-type(",
                                      ":first-child",
                                      ":empty",
                                      ":root",
                                      ":checked",
                                      ":disabled",
                                      ":lang(",
                                      ":dir(",
                                      ":where(",
                                      "::before",
                                      "|",
                                      ":scope",
                                      ":valid",
                                      ":default",
                                      "\x80",
                                      "\xff",
                                      std::string_view("\0", 1)};
  Document document;
  HtmlNode* html = element(document.root(), "html");
  HtmlNode* body = element(html, "body", {{"class", "a b"}});
  HtmlNode* fieldset = element(body, "fieldset", {{"disabled", ""}});
  element(fieldset, "input", {{"type", "checkbox"}, {"checked", ""}, {"id", "a"}});
  element(body, "b", {{"a", "b-c"}, {"lang", "b-c"}, {"dir", "auto"}});
  HtmlNode* templ = element(body, "template");
  element(templ, "a", {{"type", "radio"}, {"checked", ""}});
  body->AppendChild(document.CreateText("t"));
  body->AppendChild(document.CreateComment("c"));
  element(body, "a");

  // The standard fixes the output of mt19937 for a given seed, and plain remainders are used below
  // instead of a library distribution, whose results may differ between implementations. A failing
  // round can therefore be repeated.
  std::mt19937 random(20240501);
  int compiled = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 12) + 1;
    for (int i = 0; i < length; ++i) text += kPieces[random() % std::size(kPieces)];
    Result<Selector> selector = Selector::Compile(text);
    // Refusal is a normal outcome here, but it has to come with a message.
    if (!selector) {
      EXPECT_FALSE(selector.error().message.empty()) << text;
      continue;
    }
    ++compiled;
    // The entry points are checked against each other, since random text has no expected result:
    // each listed node must also pass Matches(), and the first match must be the front of the
    // list, or null when the list is empty.
    const std::vector<HtmlNode*> all = selector->MatchAllInSubtree(*document.root());
    for (HtmlNode* node : all) EXPECT_TRUE(selector->Matches(*node)) << text;
    EXPECT_EQ(selector->MatchFirstInSubtree(*document.root()), all.empty() ? nullptr : all.front()) << text;
  }
  // If nearly every text were refused, the matching checks above would hardly run and the test
  // would pass without showing much. This bound keeps the mix of pieces useful when it is changed.
  EXPECT_GT(compiled, 500);
}

}  // namespace
}  // namespace zarn::css

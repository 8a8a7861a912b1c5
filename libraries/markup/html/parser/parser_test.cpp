// The parser's own guarantees beyond the conformance vectors: the nesting
// cap, hostile bytes, and the shape of the fragment and doctype results.
#include "libraries/markup/html/parser/parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "libraries/markup/html/parser/tree-dump.h"

namespace zarn::html {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Deepest element nesting below `root` (an element child of root is 1), and
// a check that every node's links agree with its parent's.
struct TreeFacts {
  std::size_t maxDepth = 0;
  std::size_t nodes = 0;
  bool linksConsistent = true;
};

TreeFacts inspect(const HtmlNode* root) {
  TreeFacts facts;
  std::vector<std::pair<const HtmlNode*, std::size_t>> stack;
  for (const HtmlNode* child = root->firstChild(); child != nullptr; child = child->nextSibling()) {
    stack.emplace_back(child, 1);
  }
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    ++facts.nodes;
    if (node->IsElement()) facts.maxDepth = std::max(facts.maxDepth, depth);
    const HtmlNode* previous = nullptr;
    for (const HtmlNode* child = node->firstChild(); child != nullptr; child = child->nextSibling()) {
      if (child->parent() != node || child->prevSibling() != previous) facts.linksConsistent = false;
      previous = child;
      stack.emplace_back(child, depth + 1);
    }
    if (node->lastChild() != previous) facts.linksConsistent = false;
  }
  return facts;
}

std::string bodyDump(std::string_view html) {
  std::unique_ptr<Document> document = ParseDocument(html);
  const HtmlNode* body = FindFirstElement(document->root(), Tag::Body);
  return body == nullptr ? std::string("(no body)") : DumpTree(*body);
}

TEST(ParserNestingCap, DeepInputsStayWithinTheCap) {
  const struct {
    const char* name;
    std::string html;
  } cases[] = {
      {"nested divs", repeat("<div>", 20000) + "x"},
      {"nested formatting with distinct attributes",
       [] {
         std::string out;
         for (int i = 0; i < 2000; ++i) out += "<b id=" + std::to_string(i) + ">";
         return out + "x";
       }()},
      {"misnested formatting and blocks", repeat("<a><b><i><div><p>", 1000) + repeat("</a></b></i>", 1000)},
      {"nested tables", repeat("<table><tr><td>", 1000) + "x"},
      {"nested cells with text", repeat("<table><td>x", 1000)},
      {"nested svg", repeat("<svg><g>", 1000) + "x"},
      {"svg and html alternating", repeat("<svg><foreignObject><div>", 1000) + "x"},
      {"nested templates", repeat("<template><div>", 1000) + "x"},
      {"nested objects (formatting markers)", repeat("<object><b>", 1000) + "x"},
      {"nested selects and options", repeat("<select><option><div>", 1000) + "x"},
      {"nested lists", repeat("<ul><li>", 1000) + "x"},
      {"foster parenting", repeat("<table><b><div>", 1000) + "x"},
      {"void elements at the cap", repeat("<span>", 600) + repeat("<br><img><input>", 100) + "x"},
  };
  for (const auto& test : cases) {
    std::unique_ptr<Document> document = ParseDocument(test.html);
    const TreeFacts facts = inspect(document->root());
    EXPECT_LE(facts.maxDepth, kMaxOpenElements) << test.name;
    EXPECT_TRUE(facts.linksConsistent) << test.name;
  }
}

TEST(ParserNestingCap, StartTagAtTheCapBecomesSiblingOfDeepestElement) {
  // html and body take two levels; 510 divs fill the stack to the cap, the
  // next two divs replace the deepest one in turn.
  std::unique_ptr<Document> document = ParseDocument(repeat("<div>", 512) + "x");
  const HtmlNode* node = FindFirstElement(document->root(), Tag::Body);
  std::size_t depth = 2;
  while (node->lastChild() != nullptr && node->lastChild()->IsElement()) {
    node = node->lastChild();
    ++depth;
  }
  EXPECT_EQ(depth, kMaxOpenElements);
  ASSERT_NE(node->firstChild(), nullptr);
  EXPECT_EQ(node->firstChild()->data(), "x");
  // The deepest level holds the three last divs side by side.
  std::size_t siblings = 0;
  for (const HtmlNode* child = node->parent()->firstChild(); child != nullptr; child = child->nextSibling()) {
    ++siblings;
  }
  EXPECT_EQ(siblings, 3u);
}

// Formatting elements closed by a block end are reopened at the next text;
// without a bound each paragraph would reopen every earlier one.
TEST(ParserNestingCap, ReopenedFormattingIsBounded) {
  std::string html;
  const std::size_t paragraphs = 2000;
  for (std::size_t i = 0; i < paragraphs; ++i) html += "<p><b id=" + std::to_string(i) + ">x</p>";
  std::unique_ptr<Document> document = ParseDocument(html);
  const TreeFacts facts = inspect(document->root());
  EXPECT_LT(facts.nodes, paragraphs * 40);
  EXPECT_TRUE(facts.linksConsistent);
}

TEST(ParserNestingCap, SelectedOptionCopiesStayWithinTheCap) {
  const std::string html = "<select><button><selectedcontent></button><option>" + repeat("<span>", 700) + "x";
  std::unique_ptr<Document> document = ParseDocument(html);
  EXPECT_LE(inspect(document->root()).maxDepth, kMaxOpenElements);
  // A shallow option is still copied.
  std::unique_ptr<Document> shallow =
      ParseDocument("<select><button><selectedcontent></button><option><b>x</b></option></select>");
  EXPECT_EQ(FindFirstElement(shallow->root(), Tag::Selectedcontent)->firstChild()->data(), "b");
}

// The benchmark parses a million; this keeps the sanitizer run short.
TEST(ParserNestingCap, TwoHundredThousandNestedDivs) {
  std::unique_ptr<Document> document = ParseDocument(repeat("<div>", 200000));
  const TreeFacts facts = inspect(document->root());
  EXPECT_EQ(facts.maxDepth, kMaxOpenElements);
  EXPECT_EQ(facts.nodes, 200000u + 3u);  // html, head, body
}

// Random tag soup from a vocabulary rich in the elements with special rules.
TEST(ParserRobustness, RandomTagSoupKeepsTheTreeSound) {
  const std::vector<std::string> pieces = {
      "<a>",
      "</a>",
      "<b>",
      "</b>",
      "<i x=1>",
      "</i>",
      "<p>",
      "</p>",
      "<div>",
      "</div>",
      "<table>",
      "</table>",
      "<tr>",
      "</tr>",
      "<td>",
      "</td>",
      "<th>",
      "<caption>",
      "</caption>",
      "<colgroup>",
      "<col>",
      "<tbody>",
      "</tbody>",
      "<select>",
      "</select>",
      "<option>",
      "</option>",
      "<optgroup>",
      "<hr>",
      "<svg>",
      "</svg>",
      "<math>",
      "<mi>",
      "<mtext>",
      "<annotation-xml encoding=text/html>",
      "<foreignObject>",
      "</foreignObject>",
      "<desc>",
      "<template>",
      "</template>",
      "<frameset>",
      "<frame>",
      "<li>",
      "<dd>",
      "<dt>",
      "<form>",
      "</form>",
      "<button>",
      "</button>",
      "<nobr>",
      "<object>",
      "</object>",
      "<marquee>",
      "<ruby>",
      "<rt>",
      "<rp>",
      "<textarea>",
      "</textarea>",
      "<title>",
      "</title>",
      "<style>",
      "</style>",
      "<plaintext>",
      "<noscript>",
      "</noscript>",
      "<head>",
      "</head>",
      "<body>",
      "</body>",
      "<html>",
      "</html>",
      "<br>",
      "</br>",
      "</p>",
      "<h1>",
      "</h2>",
      "<pre>",
      "<listing>",
      "<image>",
      "<input type=hidden>",
      "<keygen>",
      "<selectedcontent>",
      "text",
      " ",
      "\n",
      "<!--c-->",
      "<!DOCTYPE html>",
      "&amp;",
      "<![CDATA[x]]>",
      std::string("\0", 1),
      "\xff",
      "<font color=red>",
      "<isindex>",
      "<xmp>",
      "</xmp>",
      "<iframe>",
      "</iframe>",
      "<noembed>",
      "</noembed>",
      "<search>",
      "<dialog>",
  };
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int round = 0; round < 150; ++round) {
    std::string html;
    const int length = 50 + round * 10;
    for (int i = 0; i < length; ++i) html += pieces[pick(random)];
    std::unique_ptr<Document> document = ParseDocument(html);
    const TreeFacts facts = inspect(document->root());
    ASSERT_TRUE(facts.linksConsistent) << html;
    ASSERT_LE(facts.maxDepth, kMaxOpenElements) << html;

    Document context;
    Document into;
    for (const char* name : {"td", "select", "template", "title", "svg"}) {
      HtmlNode* element =
          context.CreateElement(name, std::string_view(name) == "svg" ? Namespace::Svg : Namespace::Html);
      for (HtmlNode* node : ParseFragment(html, *element, into)) {
        ASSERT_TRUE(node->IsDetached());
        ASSERT_EQ(&node->document(), &into);
      }
    }
  }
}

TEST(ParserRobustness, HostileBytes) {
  const struct {
    const char* name;
    std::string html;
    std::string body;
  } cases[] = {
      {"NUL in text is dropped", std::string("a\0b", 3), "| \"ab\"\n"},
      {"NUL in foreign content becomes U+FFFD", std::string("<svg>\0</svg>", 12),
       "| <svg svg>\n|   \"\xEF\xBF\xBD\"\n"},
      {"NUL in attribute value and tag name", std::string("<p\0 a=\"\0\">", 10),
       "| <p\xEF\xBF\xBD>\n|   a=\"\xEF\xBF\xBD\"\n"},
      {"invalid UTF-8 becomes U+FFFD", "x\xff\xc3(\xe2\x82",
       "| \"x\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\"\n"},
      {"carriage returns are normalised", "a\r\nb\rc", "| \"a\nb\nc\"\n"},
      {"unterminated tag at the end", "x<div class=", "| \"x\"\n"},
      {"tag cut off by the end of input", "<p title=&amp", ""},
  };
  for (const auto& test : cases) EXPECT_EQ(bodyDump(test.html), test.body) << test.name;
}

TEST(ParserResults, DoctypeKeepsIdentifiersAsAttributes) {
  std::unique_ptr<Document> document = ParseDocument(
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">");
  const HtmlNode* doctype = document->root()->firstChild();
  ASSERT_EQ(doctype->kind(), NodeKind::Doctype);
  EXPECT_EQ(doctype->data(), "html");
  EXPECT_EQ(doctype->AttributeOr("public"), "-//W3C//DTD HTML 4.01//EN");
  EXPECT_EQ(doctype->AttributeOr("system"), "http://www.w3.org/TR/html4/strict.dtd");

  std::unique_ptr<Document> plain = ParseDocument("<!DOCTYPE html>");
  EXPECT_TRUE(plain->root()->firstChild()->attributes().empty());
}

TEST(ParserResults, LeadingByteOrderMarkIsDropped) {
  const std::string page = "<!DOCTYPE html><html><head><title>T</title></head><body>x</body></html>";
  EXPECT_EQ(DumpTree(*ParseDocument("\xEF\xBB\xBF" + page)->root()), DumpTree(*ParseDocument(page)->root()));
  // Only one, and only at the start: elsewhere it is text.
  const std::unique_ptr<Document> two = ParseDocument("\xEF\xBB\xBF\xEF\xBB\xBF<title>T</title>");
  EXPECT_EQ(FindFirstElement(two->root(), Tag::Title)->parent()->tag(), Tag::Body);
  const std::unique_ptr<Document> inside = ParseDocument("<p>\xEF\xBB\xBFx");
  EXPECT_EQ(FindFirstElement(inside->root(), Tag::P)->firstChild()->data(), "\xEF\xBB\xBFx");
}

TEST(ParserResults, FragmentNodesAreDetachedAndOwnedByTheTargetDocument) {
  std::unique_ptr<Document> page = ParseDocument("<table><tbody><tr></tr></tbody></table>");
  const HtmlNode* row = FindFirstElement(page->root(), Tag::Tr);
  Document into;
  std::vector<HtmlNode*> nodes = ParseFragment("<td>a</td>text<td>b", *row, into);
  // Text in a row is foster parented; without a table it stays at the top.
  ASSERT_EQ(nodes.size(), 3u);
  for (HtmlNode* node : nodes) {
    EXPECT_TRUE(node->IsDetached());
    EXPECT_EQ(&node->document(), &into);
  }
  EXPECT_TRUE(nodes[0]->IsHtml(Tag::Td));
  EXPECT_EQ(nodes[1]->data(), "text");
  EXPECT_EQ(nodes[2]->firstChild()->data(), "b");
  // The context document is untouched.
  EXPECT_EQ(row->firstChild(), nullptr);
}

TEST(ParserResults, FragmentContextDecidesTokenizerState) {
  Document context;
  Document into;
  const struct {
    const char* context;
    const char* input;
    const char* dump;
  } cases[] = {
      {"textarea", "<b>&amp;</textarea>", "| \"<b>&</textarea>\"\n"},
      {"style", "<b>&amp;", "| \"<b>&amp;\"\n"},
      {"noscript", "<b>x</b>", "| <b>\n|   \"x\"\n"},  // scripting is disabled: markup
      {"div", "<b>x", "| <b>\n|   \"x\"\n"},
  };
  for (const auto& test : cases) {
    HtmlNode* element = context.CreateElement(test.context);
    HtmlNode* holder = into.CreateNode(NodeKind::Document, {});
    for (HtmlNode* node : ParseFragment(test.input, *element, into)) holder->AppendChild(node);
    EXPECT_EQ(DumpTree(*holder), test.dump) << test.context;
  }
}

// Found by the differential test, where the reference parser differs: the
// end tag of a row group that is not open is ignored and leaves the row open.
TEST(ParserResults, EndTagOfAbsentRowGroupKeepsTheRowOpen) {
  EXPECT_EQ(bodyDump("<table><td></td></thead>\n"),
            "| <table>\n|   <tbody>\n|     <tr>\n|       <td>\n|       \"\n\"\n");
}

// A text run mixes whitespace with other characters; where the insertion
// mode treats whitespace apart, the tree must be the one that handling the
// characters one by one gives.
TEST(ParserResults, MixedTextRunsActAsSingleCharacters) {
  const struct {
    const char* html;
    const char* dump;
  } cases[] = {
      {"  hello world", "| <html>\n|   <head>\n|   <body>\n|     \"hello world\"\n"},
      {"<head> a b</head>", "| <html>\n|   <head>\n|     \" \"\n|   <body>\n|     \"a b\"\n"},
      {"<head></head> a b", "| <html>\n|   <head>\n|   \" \"\n|   <body>\n|     \"a b\"\n"},
      {"<head><noscript> a b</noscript>",
       "| <html>\n|   <head>\n|     <noscript>\n|       \" \"\n|   <body>\n|     \"a b\"\n"},
      // The frameset modes keep only the whitespace of a run.
      {"<frameset> a b <frame> c\td </frameset> e f",
       "| <html>\n|   <head>\n|   <frameset>\n|     \"   \"\n|     <frame>\n|     \" \t \"\n|   \"  \"\n"},
      {"<frameset></frameset></html> a b c", "| <html>\n|   <head>\n|   <frameset>\n|   \"   \"\n"},
      // A column group in a table gives the rest to the table, which
      // fosters it; in a template, the rest is dropped but its whitespace.
      {"<table><colgroup> a b<col></table>",
       "| <html>\n|   <head>\n|   <body>\n|     \"a b\"\n|     <table>\n|       <colgroup>\n|         \" \"\n"
       "|       <colgroup>\n|         <col>\n"},
      {"<template><col> a b </template>",
       "| <html>\n|   <head>\n|     <template>\n|       content\n|         <col>\n|         \"   \"\n|   "
       "<body>\n"},
      {"<body></body></html> a b", "| <html>\n|   <head>\n|   <body>\n|     \" a b\"\n"},
      {"<table> a <tr> b </tr></table>",
       "| <html>\n|   <head>\n|   <body>\n|     \" a  b \"\n|     <table>\n|       <tbody>\n|         "
       "<tr>\n"},
  };
  for (const auto& test : cases) {
    std::unique_ptr<Document> document = ParseDocument(test.html);
    EXPECT_EQ(DumpTree(*document->root()), test.dump) << test.html;
  }
}

// Tags with many attributes take the paths that keep such tags linear:
// merging into html and body, comparing formatting elements (at most three
// alike stay in the list) and copying them when they are reopened.
TEST(ParserResults, TagsWithManyAttributes) {
  std::string many;
  std::string reversed;
  for (int i = 0; i < 40; ++i) many += " a" + std::to_string(i) + "=" + std::to_string(i);
  for (int i = 39; i >= 0; --i) reversed += " a" + std::to_string(i) + "=" + std::to_string(i);

  std::unique_ptr<Document> merged = ParseDocument("<html" + many + "><html" + reversed + " extra=1 a0=no>");
  const HtmlNode* html = merged->root()->firstChild();
  ASSERT_EQ(html->attributes().size(), 41u);
  EXPECT_EQ(html->attributes()[0].key, "a0");
  EXPECT_EQ(html->AttributeOr("a0"), "0");
  EXPECT_EQ(html->attributes().back().key, "extra");

  // Four equal b elements (their attributes in another order) close with
  // the paragraph; the list keeps three, so the next paragraph reopens three.
  std::unique_ptr<Document> formatted =
      ParseDocument("<p><b" + many + "><b" + reversed + "><b" + many + "><b" + reversed + "></p><p>x");
  const HtmlNode* paragraph = FindFirstElement(formatted->root(), Tag::P)->nextSibling();
  ASSERT_NE(paragraph, nullptr);
  std::size_t reopened = 0;
  const HtmlNode* innermost = paragraph;
  while (innermost->firstChild() != nullptr && innermost->firstChild()->IsHtml(Tag::B)) {
    innermost = innermost->firstChild();
    EXPECT_EQ(innermost->attributes().size(), 40u);
    ++reopened;
  }
  EXPECT_EQ(reopened, 3u);
  ASSERT_NE(innermost->firstChild(), nullptr);
  EXPECT_EQ(innermost->firstChild()->data(), "x");
}

TEST(ParserResults, AdjacentTextIsOneNode) {
  // Runs of different character classes, references and a dropped comment
  // position all end up in one text node when nothing separates them.
  EXPECT_EQ(bodyDump("a &amp; b\n\tc&#0;d"),
            "| \"a & b\n\tc\xEF\xBF\xBD"
            "d\"\n");
  EXPECT_EQ(bodyDump("<table>x<tr>y</table>"), "| \"xy\"\n| <table>\n|   <tbody>\n|     <tr>\n");
}

TEST(ParserTest, DocumentKeepsTheModeItsDoctypeGives) {
  const struct {
    const char* html;
    DocumentMode mode;
  } cases[] = {
      {"<!DOCTYPE html><p>", DocumentMode::NoQuirks},
      {"<p>", DocumentMode::Quirks},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\"><p>", DocumentMode::Quirks},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"x\"><p>",
       DocumentMode::LimitedQuirks},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(ParseDocument(row.html)->mode(), row.mode) << row.html;
  }
  // A fragment leaves the mode of the document it is parsed into as it is.
  const std::unique_ptr<Document> document = ParseDocument("<!DOCTYPE html><div></div>");
  ParseFragment("<p>", *FindFirstElement(document->root(), Tag::Body), *document);
  EXPECT_EQ(document->mode(), DocumentMode::NoQuirks);
}

}  // namespace
}  // namespace zarn::html

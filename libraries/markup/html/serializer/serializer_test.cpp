/*
 * Builds small trees by hand and compares their rendering with exact strings. The parser takes no
 * part, so a tree may hold what parsing would not give, such as a text under a br. Escaping is
 * also held against a plain byte-by-byte version, which guards the block-wise scan in the
 * serialiser. The comparison and prefix functions are checked against the output of Render itself,
 * so their tests mean something only while those of Render pass.
 */
#include "libraries/markup/html/serializer/serializer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace zarn::html {
namespace {

// Appends `child` to `parent` and returns the child, so trees read top down.
HtmlNode* add(HtmlNode* parent, HtmlNode* child) {
  // Links are made from the parent down, and the returned child lets calls be nested or chained,
  // as the deep tree below does.
  parent->AppendChild(child);
  return child;
}

TEST(SerializerTest, EveryEscapeInTextAndAttributeValues) {
  Document document;
  HtmlNode* p = add(document.root(), document.CreateElement("p"));
  p->AppendAttribute("title", "a&b'c<d>e\"f\rg");
  // The no-break space, bytes C2 A0, is expected back unchanged, although the HTML standard's own
  // serialisation writes it as an entity. The letter after `\xA0` must not be a hex digit, or it
  // would be read as part of the escape.
  add(p, document.CreateText("a&b'c<d>e\"f\rg\xC2\xA0h"));
  EXPECT_EQ(Render(*p),
            "<p title=\"a&amp;b&#39;c&lt;d&gt;e&#34;f&#13;g\">"
            "a&amp;b&#39;c&lt;d&gt;e&#34;f&#13;g\xC2\xA0h</p>");
}

// The escaping, byte by byte, as the reference for the block-wise scan.
std::string escapedByteByByte(std::string_view text) {
  // The escapes are spelled out here instead of being taken from the serialiser's table, so that a
  // wrong entry there shows up as a difference.
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Text and attribute value rendered in a <p>, against the reference.
void expectEscapedLikeReference(const std::string& text) {
  Document document;
  HtmlNode* p = add(document.root(), document.CreateElement("p"));
  p->AppendAttribute("v", text);
  add(p, document.CreateText(text));
  const std::string escaped = escapedByteByByte(text);
  // A p element is neither raw text nor void, so its text and its attribute value must come out
  // escaped alike. A failed ASSERT leaves only this helper; the caller's loops go on with the next
  // text.
  ASSERT_EQ(Render(*p), "<p v=\"" + escaped + "\">" + escaped + "</p>") << text;
}

TEST(SerializerTest, EscapesFoundAtEveryPositionOfShortAndLongTexts) {
  // One or two escapes at each position of texts around the block sizes,
  // so that every split between whole and partial blocks is crossed.
  for (const std::size_t length : {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 47, 64, 65}) {
    // With SSE2, lengths below 16 take the byte loop alone, and 16, 32 and 64 are whole blocks. At
    // 17 the last block starts at byte 1 and its mask is shifted right by 15, leaving just the bit
    // of byte 16. At 47 it starts at 31 and drops one bit.
    const std::string plain(length, 'x');
    expectEscapedLikeReference(plain);
    for (std::size_t at = 0; at < length; ++at) {
      // The string_view ends before the literal's terminating zero; a loop over the literal itself
      // would take that zero as a seventh character to try.
      for (const char c : std::string_view("&'<>\"\r")) {
        std::string text = plain;
        text[at] = c;
        expectEscapedLikeReference(text);
        // The second escape mirrors the first: with length 17 and `at` 0 they stand at 0 and 16,
        // in different blocks. In the middle of an odd length both fall on the same byte and '<'
        // replaces `c`.
        text[length - 1 - at] = '<';
        expectEscapedLikeReference(text);
      }
    }
  }
  // Random texts dense and sparse in escapes, with bytes of every value.
  std::uint32_t state = 12345;
  // The fixed seed gives the same texts on each run, so a failure can be repeated. Unsigned
  // arithmetic wraps at 32 bits, and the low eight bits are shifted out because they repeat after
  // short periods in such a generator.
  const auto next = [&] { return state = state * 1664525u + 1013904223u, state >> 8; };
  for (int round = 0; round < 400; ++round) {
    std::string text(next() % 100, '\0');
    // From 1 to 40: at 1 the whole text consists of escapes, at 40 about one byte in forty is
    // picked to be one.
    const std::uint32_t density = 1 + next() % 40;
    for (char& c : text) {
      // The index stays within 0 to 5, the six characters of the literal, and never reaches its
      // terminating zero.
      c = next() % density == 0 ? "&'<>\"\r"[next() % 6] : static_cast<char>(next() % 256);
    }
    expectEscapedLikeReference(text);
  }
}

TEST(SerializerTest, AttributesInListOrderWithDuplicatesAndPrefixes) {
  Document document;
  HtmlNode* svg = document.CreateElement("svg", Namespace::Svg);
  // In the xmlns namespace the local name decides the form: `xmlns` is written bare, while `xlink`
  // on the next line becomes `xmlns:xlink`.
  svg->AppendAttribute("xmlns", "http://www.w3.org/2000/svg", AttributeNamespace::Xmlns);
  svg->AppendAttribute("xlink", "http://www.w3.org/1999/xlink", AttributeNamespace::Xmlns);
  svg->AppendAttribute("b", "2");
  svg->AppendAttribute("a", "1");
  // A second `b` is kept beside the first, and the order b, a, b must survive: the serialiser
  // neither sorts nor merges attributes.
  svg->AppendAttribute("b", "3");
  HtmlNode* use = add(svg, document.CreateElement("use", Namespace::Svg));
  use->AppendAttribute("href", "#x", AttributeNamespace::XLink);
  use->AppendAttribute("lang", "de", AttributeNamespace::Xml);
  use->AppendAttribute("empty", "");
  EXPECT_EQ(Render(*svg),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
            " b=\"2\" a=\"1\" b=\"3\"><use xlink:href=\"#x\" xml:lang=\"de\" empty=\"\"></use></svg>");
}

TEST(SerializerTest, VoidElementsHaveNoEndTag) {
  // This list is separate from the serialiser's own table of void tags. A tag added there is not
  // covered until it is named here too.
  const char* const kVoid[] = {"area",   "base", "br",   "col",   "embed",  "hr",    "img", "input",
                               "keygen", "link", "meta", "param", "source", "track", "wbr"};
  for (const char* name : kVoid) {
    Document document;
    HtmlNode* div = add(document.root(), document.CreateElement("div"));
    HtmlNode* element = add(div, document.CreateElement(name));
    element->AppendAttribute("x", "1");
    // The text after the element shows that the walk goes on to the next sibling when no end tag
    // is written.
    add(div, document.CreateText("t"));
    EXPECT_EQ(Render(*div), "<div><" + std::string(name) + " x=\"1\"/>t</div>") << name;
  }

  // Only HTML elements are void: a foreign element of such a name, and an
  // HTML element that merely resembles one, get end tags.
  Document document;
  HtmlNode* div = add(document.root(), document.CreateElement("div"));
  add(div, document.CreateElement("source", Namespace::Svg));
  // The HTML parser turns an `image` start tag into `img`, but a node created directly keeps its
  // name and so is not void.
  add(div, document.CreateElement("image"));
  EXPECT_EQ(Render(*div), "<div><source></source><image></image></div>");
}

TEST(SerializerTest, RawTextElementsKeepTheirText) {
  const char* const kRaw[] = {"script", "style", "xmp", "iframe", "noembed", "noframes", "plaintext"};
  for (const char* name : kRaw) {
    Document document;
    HtmlNode* element = add(document.root(), document.CreateElement(name));
    // The text holds `<`, `&`, `>` and a double quote, so escaping any of them would change the
    // result.
    add(element, document.CreateText("if (a < b && c > \"d\") {}"));
    const std::string tag(name);
    EXPECT_EQ(Render(*element), "<" + tag + ">if (a < b && c > \"d\") {}</" + tag + ">") << name;
  }
}

TEST(SerializerTest, NoscriptTextIsEscapedBecauseItsContentIsMarkup) {
  Document document;
  HtmlNode* noscript = add(document.root(), document.CreateElement("noscript"));
  add(noscript, document.CreateText("a < b & c"));
  EXPECT_EQ(Render(*noscript), "<noscript>a &lt; b &amp; c</noscript>");
}

TEST(SerializerTest, RawTextDependsOnTheParentsNamespace) {
  // An SVG script or style is an ordinary foreign element: its text is escaped.
  Document document;
  HtmlNode* script = add(document.root(), document.CreateElement("script", Namespace::Svg));
  add(script, document.CreateText("a<b"));
  EXPECT_EQ(Render(*script), "<script>a&lt;b</script>");
}

TEST(SerializerTest, TextNodeAloneIsWrittenAsItsParentDecides) {
  Document document;
  HtmlNode* script = add(document.root(), document.CreateElement("script"));
  HtmlNode* code = add(script, document.CreateText("x<y"));
  // The parent is looked up even when rendering starts at the text itself, so a script's text
  // stays raw on its own.
  EXPECT_EQ(Render(*code), "x<y");
  // Without a parent nothing marks the text as raw, and it is escaped.
  HtmlNode* detached = document.CreateText("x<y");
  EXPECT_EQ(Render(*detached), "x&lt;y");
}

// The parser drops a line feed right after <pre>, <listing> and <textarea>;
// without the extra one every prepare/generate cycle would eat a line feed.
TEST(SerializerTest, LeadingLineFeedOfPreListingTextareaIsDoubled) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  };
  // Only one line feed is added, however many the text starts with: two in the listing become
  // three. It is written with the start tag, so the textarea's text is still escaped as usual. A
  // line feed at the end, or one in a div, gets no addition.
  const Case kCases[] = {
      {"pre", "\nx", "<pre>\n\nx</pre>"},
      {"listing", "\n\nx", "<listing>\n\n\nx</listing>"},
      {"textarea", "\na<b", "<textarea>\n\na&lt;b</textarea>"},
      {"pre", "x\n", "<pre>x\n</pre>"},
      {"div", "\nx", "<div>\nx</div>"},
  };
  for (const Case& c : kCases) {
    Document document;
    HtmlNode* element = add(document.root(), document.CreateElement(c.name));
    add(element, document.CreateText(c.text));
    EXPECT_EQ(Render(*element), c.expected) << c.name << " " << c.text;
  }

  // Only a text that is the first child counts.
  Document document;
  HtmlNode* pre = add(document.root(), document.CreateElement("pre"));
  add(pre, document.CreateElement("b"));
  add(pre, document.CreateText("\nx"));
  EXPECT_EQ(Render(*pre), "<pre><b></b>\nx</pre>");
  // With no first child there is nothing to inspect for a line feed, and none is added.
  HtmlNode* empty = add(document.root(), document.CreateElement("pre"));
  EXPECT_EQ(Render(*empty), "<pre></pre>");
}

TEST(SerializerTest, Doctypes) {
  struct Case {
    // Null means that the attribute is not set at all, whereas an empty string sets it with an
    // empty value. The two render differently: nothing for the first, a pair of quotes for the
    // second.
    const char* publicId;
    const char* systemId;
    const char* expected;
  };
  const Case kCases[] = {
      {nullptr, nullptr, "<!DOCTYPE html>"},
      {"-//W3C//DTD HTML 4.01//EN", nullptr, "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">"},
      {"-//W3C//DTD HTML 4.01//EN", "http://www.w3.org/TR/html4/strict.dtd",
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">"},
      {nullptr, "about:legacy-compat", "<!DOCTYPE html SYSTEM \"about:legacy-compat\">"},
      {"", "", "<!DOCTYPE html PUBLIC \"\" \"\">"},
      // A double quote can only have come from a single-quoted identifier.
      {"a\"b", nullptr, "<!DOCTYPE html PUBLIC 'a\"b'>"},
  };
  for (const Case& c : kCases) {
    Document document;
    HtmlNode* doctype = add(document.root(), document.CreateDoctype("html"));
    if (c.publicId != nullptr) doctype->AppendAttribute("public", c.publicId);
    if (c.systemId != nullptr) doctype->AppendAttribute("system", c.systemId);
    EXPECT_EQ(Render(*document.root()), c.expected);
  }
}

TEST(SerializerTest, DocumentRendersItsChildrenInOrder) {
  Document document;
  HtmlNode* root = document.root();
  add(root, document.CreateDoctype("html"));
  add(root, document.CreateComment(" top "));
  HtmlNode* html = add(root, document.CreateElement("html"));
  html->AppendAttribute("lang", "de");
  add(html, document.CreateElement("head"));
  HtmlNode* body = add(html, document.CreateElement("body"));
  // Comment data is written as it is; `<` and `&` must not turn into entities here.
  add(body, document.CreateComment("a<b&c"));
  HtmlNode* p = add(body, document.CreateElement("p"));
  add(p, document.CreateText("x"));
  add(p, document.CreateElement("br"));
  add(p, document.CreateText("y"));
  add(root, document.CreateComment("after"));
  EXPECT_EQ(Render(*root),
            "<!DOCTYPE html><!-- top --><html lang=\"de\"><head></head><body><!--a<b&c-->"
            "<p>x<br/>y</p></body></html><!--after-->");

  // The rendering is appended, so what the string already holds has to stay in front. The two
  // calls of Render further down check the same by filling one string twice.
  std::string out = "prefix:";
  RenderChildren(*p, out);
  EXPECT_EQ(out, "prefix:x<br/>y");
  out.clear();
  Render(*p, out);
  Render(*p, out);
  EXPECT_EQ(out, "<p>x<br/>y</p><p>x<br/>y</p>");
}

TEST(SerializerTest, RendersASubtreeOnlyAndLeavesSiblingsOut) {
  Document document;
  HtmlNode* div = add(document.root(), document.CreateElement("div"));
  HtmlNode* a = add(div, document.CreateElement("a"));
  add(a, document.CreateElement("b"));
  add(div, document.CreateElement("c"));
  // `a` has a next sibling, `c`. The walk must notice that it is back at its starting node before
  // it looks for siblings, or `c` would be written as well.
  EXPECT_EQ(Render(*a), "<a><b></b></a>");
  std::string out;
  RenderChildren(*a, out);
  EXPECT_EQ(out, "<b></b>");
}

TEST(SerializerTest, VeryDeepTreeNeedsNoStack) {
  // Deep enough that a walk using a call per level would risk running out of stack; the serialiser
  // follows parent and sibling links instead.
  constexpr int kDepth = 200000;
  Document document;
  HtmlNode* parent = document.root();
  for (int i = 0; i < kDepth; ++i) parent = add(parent, document.CreateElement("b"));
  add(parent, document.CreateText("x"));
  const std::string out = Render(*document.root());
  std::string expected;
  for (int i = 0; i < kDepth; ++i) expected += "<b>";
  expected += "x";
  for (int i = 0; i < kDepth; ++i) expected += "</b>";
  EXPECT_EQ(out, expected);
}

// RendersAs holds for the rendering itself and for nothing else: not for a
// text that differs in any one byte, lacks any tail or has anything more.
TEST(SerializerTest, RendersAsOnlyTheRenderingItself) {
  Document document;
  HtmlNode* root = document.root();
  add(root, document.CreateDoctype("html"));
  HtmlNode* html = add(root, document.CreateElement("html"));
  HtmlNode* body = add(html, document.CreateElement("body"));
  HtmlNode* p = add(body, document.CreateElement("p"));
  p->AppendAttribute("title", "a&b\"c");
  // The run after the `&` is longer than 16 bytes and is compared by memcmp, while tag names and
  // the other short pieces go through the fixed-size loads.
  add(p, document.CreateText("x < y & long enough to fill a block or two of sixteen bytes"));
  add(p, document.CreateElement("br"));
  // Empty pieces: an attribute without a value, an empty text and comment.
  p->AppendAttribute("hidden", "");
  // The piecewise comparison reads at least one byte, so pieces of size zero have to be passed
  // over before it without ending the match.
  add(p, document.CreateText(""));
  add(body, document.CreateComment(""));
  add(body, document.CreateComment("c"));
  const std::string rendered = Render(*root);
  EXPECT_TRUE(RendersAs(*root, rendered));
  EXPECT_TRUE(RendersAs(*p, Render(*p)));
  EXPECT_FALSE(RendersAs(*root, ""));
  // Here all pieces match, and only the check that the text was used up to its end tells the two
  // apart.
  EXPECT_FALSE(RendersAs(*root, rendered + " "));
  for (std::size_t i = 0; i < rendered.size(); ++i) {
    std::string changed = rendered;
    // The replacement is 'z', or 'y' where a 'z' already stands, so the byte differs at each
    // position.
    changed[i] = changed[i] == 'z' ? 'y' : 'z';
    EXPECT_FALSE(RendersAs(*root, changed)) << i;
    // Each shorter prefix, from empty to one byte less than the whole, must fail because some
    // piece no longer fits in what is left of it.
    EXPECT_FALSE(RendersAs(*root, std::string_view(rendered).substr(0, i))) << i;
  }
  // A document without children renders to nothing, so it equals the empty text and no other.
  Document empty;
  EXPECT_TRUE(RendersAs(*empty.root(), ""));
  EXPECT_FALSE(RendersAs(*empty.root(), "x"));
}

// The first bytes of a rendering, for every limit: the same bytes as the
// whole rendering cut there, and whether that was all of it; a long text
// or attribute value is not gone through for a few bytes.
TEST(SerializerTest, RenderPrefixIsTheRenderingCut) {
  Document document;
  HtmlNode* root = document.root();
  add(root, document.CreateDoctype("html"));
  HtmlNode* body = add(add(root, document.CreateElement("html")), document.CreateElement("body"));
  HtmlNode* p = add(body, document.CreateElement("p"));
  p->AppendAttribute("title", "a&b\"c<>");
  add(p, document.CreateText("x < y & z \xC2\xA0 enough to fill a block or two of sixteen bytes"));
  HtmlNode* br = add(p, document.CreateElement("br"));
  add(br, document.CreateText("under a void element: not written"));
  add(p, document.CreateText(""));
  HtmlNode* script = add(body, document.CreateElement("script"));
  add(script, document.CreateText("if (a < b && c) {}"));
  add(body, document.CreateComment("a comment"));
  HtmlNode* pre = add(body, document.CreateElement("pre"));
  add(pre, document.CreateText("\nleading line feed"));
  const std::string whole = Render(*root);
  // Going two past the size covers the exact fit, where the result must already be true, and
  // limits larger than the rendering.
  for (std::size_t limit = 0; limit <= whole.size() + 2; ++limit) {
    std::string out = "before";
    const bool all = RenderPrefix(*root, limit, out);
    // The limit counts only new bytes, not the six of "before". It counts bytes, not characters,
    // so a cut may fall inside an escape, leaving `&am` of `&amp;`, or between the two bytes of
    // the no-break space.
    EXPECT_EQ(out, "before" + whole.substr(0, limit)) << limit;
    EXPECT_EQ(all, limit >= whole.size()) << limit;
  }
  // Megabytes in an attribute value, a text to escape, a comment and a
  // script.
  const std::size_t megabytes = std::size_t{4} << 20;
  HtmlNode* large = add(body, document.CreateElement("div"));
  large->AppendAttribute("data-x", std::string(megabytes, '&'));
  add(large, document.CreateText(std::string(megabytes, '<')));
  add(large, document.CreateComment(std::string(megabytes, '-')));
  // The inner call returns the script, which then receives the text. As raw text each `<` stays
  // one byte, against four in the div's own text.
  add(add(large, document.CreateElement("script")), document.CreateText(std::string(megabytes, '<')));
  const std::string largeWhole = Render(*large);
  // The start tag's length: 13 bytes up to the opening quote, five for each `&` written as
  // `&amp;`, and two for the closing quote and `>`.
  const std::size_t value = 13 + 5 * megabytes + 2;  // <div data-x="...">
  // The limits fall in different pieces: 0 before anything, 30 in the attribute value after three
  // escapes and two bytes, `value + 40` ten escapes into the text, and the next 16 dashes into the
  // comment. The last lies in the script's text, as the two end tags take only 15 of the final 30
  // bytes.
  for (const std::size_t limit : {std::size_t{0}, std::size_t{30}, value + 40, value + 4 * megabytes + 20,
                                  largeWhole.size() - 30}) {
    std::string out;
    EXPECT_FALSE(RenderPrefix(*large, limit, out)) << limit;
    EXPECT_EQ(out, largeWhole.substr(0, limit)) << limit;
  }
}

}  // namespace
}  // namespace zarn::html

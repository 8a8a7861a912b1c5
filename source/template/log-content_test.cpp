#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "source/template/prepare-testing.h"
#include "source/template/steps.h"

namespace zarn::prepare {
namespace {

using testing_support::Page;

TEST(BuildLogContent, ShortContentShowsTheParentLongContentIsCut) {
  const std::string longText(150, 'a');
  // A run of white space before the cut that would, collapsed first, have
  // kept the content under 100 bytes: the cut comes first.
  const std::string spacedText = "a" + std::string(10, ' ') + std::string(95, 'b');
  // A cut inside a character goes back to where the character begins.
  const std::string splitText = std::string(99, 'c') + "\xC3\xA9xyz";
  const std::string splitFourBytes = std::string(98, 'c') + "\xF0\x9F\x98\x80xyz";
  struct Case {
    const char* name;
    std::string content;
    std::string expected;
  };
  const Case cases[] = {
      {"nine bytes show the parent", "123456789",
       "Parent struct for (123456789): <p class=\"x\">Hi <b>there</b></p>"},
      {"ten bytes are shown alone", "1234567890", "1234567890"},
      {"empty content shows the node", "", "Struct: <p class=\"x\">Hi <b>there</b></p>"},
      {"white space collapsed", "Hello\n\n \t world\r\f!", "Hello world !"},
      {"long content cut", longText, std::string(100, 'a') + "..."},
      {"cut before collapse", spacedText, "a " + std::string(89, 'b') + "..."},
      {"cut before a two-byte character", splitText, std::string(99, 'c') + "..."},
      {"cut before a four-byte character", splitFourBytes, std::string(98, 'c') + "..."},
      {"character ending at the limit kept", std::string(98, 'c') + "\xC3\xA9xyz",
       std::string(98, 'c') + "\xC3\xA9..."},
      {"other white space kept",
       "a\v\xC2\xA0"
       "b",
       "Parent struct for (a\v\xC2\xA0"
       "b): <p class=\"x\">Hi <b>there</b></p>"},
  };
  const Page page("<p class=\"x\">Hi <b>there</b></p>");
  const html::HtmlNode& paragraph = page.first(html::Tag::P);
  for (const Case& c : cases) EXPECT_EQ(buildLogContent(paragraph, c.content), c.expected) << c.name;
}

TEST(BuildLogContent, ParentHtmlIsCutAfterThePrefix) {
  const Page page("<div id=\"box\">" + std::string(200, 'z') + "<span>ok</span></div>");
  const std::string expected = "Parent struct for (ok): <div id=\"box\">" + std::string(62, 'z') + "...";
  EXPECT_EQ(buildLogContent(page.first(html::Tag::Div), "ok"), expected);
}

// The bounded rendering must give the same bytes as rendering the whole
// node, whatever the node holds and wherever the limit falls.
TEST(RenderNode, StartsWithTheWholeRendering) {
  const Page page("<div id=\"a&quot;b\"><i title=\"" + std::string(3000, 'v') + "\">" +
                  std::string(3000, 'u') +
                  "</i><!-- note --><textarea>\nline</textarea><p>x &amp; y<br>"
                  "<img src=\"i.png\" alt='q\"'></p><pre>\n\npre</pre><script>if (a < b) {}</script>"
                  "<svg viewBox=\"0 0 1 1\"><text>t</text></svg>" +
                  std::string(300, 'w') + "<em>end</em></div>");
  html::HtmlNode& div = page.first(html::Tag::Div);

  // Nodes that write nothing: a child of a void element and an empty text.
  html::Document& document = *page.document;
  html::HtmlNode* br = html::FindFirstElement(&div, html::Tag::Br);
  br->AppendChild(document.CreateText(std::string(400, 'h')));
  div.InsertBefore(document.CreateText(""), div.firstChild());

  const std::string whole = html::Render(div);
  for (std::size_t limit : {0u, 1u, 3u, 10u, 17u, 30u, 64u, 100u, 150u, 400u, 2000u, 3100u, 6100u, 7000u}) {
    EXPECT_EQ(renderNode(div, limit), whole.substr(0, limit + 1)) << "limit " << limit;
  }
  const html::HtmlNode& textarea = page.first(html::Tag::Textarea);
  for (std::size_t limit = 0; limit < 30; ++limit) {
    EXPECT_EQ(renderNode(textarea, limit), html::Render(textarea).substr(0, limit + 1)) << "limit " << limit;
  }
}

TEST(RemoveDuplicateWhitespaces, CollapsesAsciiWhiteSpaceRuns) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a \t\n b\f\rc  ", " a b c "},
      {"a\vb", "a\vb"},
      {"", ""},
      {" ", " "},
      {"a b c ", "a b c "},  // single blanks only: nothing changes
      {"a b\tc", "a b c"},
      {"a b  c", "a b c"},
      {"\n", " "},
      {"ab \r", "ab "},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(removeDuplicateWhitespaces(text), expected) << text;
    std::string inPlace = text;
    collapseWhiteSpaces(inPlace);
    EXPECT_EQ(inPlace, expected) << text;
  }
}

// Texts of every length up to 80 made of letters, blanks, the other white
// space and the vertical tab (not white space here), against a plain
// reference: runs are found alike wherever they fall in the blocks the
// scan goes by.
TEST(RemoveDuplicateWhitespaces, SameAsOneByteAtATime) {
  const auto reference = [](std::string_view text) {
    std::string out;
    bool inRun = false;
    for (const char c : text) {
      const bool white = c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
      if (white && !inRun) out.push_back(' ');
      if (!white) out.push_back(c);
      inRun = white;
    }
    return out;
  };
  constexpr char kAlphabet[] = {'a', ' ', ' ', '\t', '\n', '\f', '\r', '\v', 'x', '\xC3'};
  std::mt19937 random(5);
  for (int round = 0; round < 20000; ++round) {
    const std::size_t length = static_cast<std::size_t>(round % 81);
    // Mostly letters and single blanks, as in prose, with a run or another
    // white space here and there.
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      const unsigned pick = random() % 40;
      text.push_back(pick < 30 ? (pick % 5 == 0 ? ' ' : 'a') : kAlphabet[pick % std::size(kAlphabet)]);
    }
    std::string inPlace = text;
    collapseWhiteSpaces(inPlace);
    ASSERT_EQ(inPlace, reference(text)) << testing::PrintToString(text);
  }
}

// Large nodes are copied into a scratch document that is replaced once it
// holds enough; results must not depend on how much it holds.
TEST(RenderNode, ManyLargeNodesInARow) {
  std::string items;
  for (int i = 0; i < 300; ++i)
    items += "<p title=\"t" + std::to_string(i) + "\">item " + std::to_string(i) + "</p>";
  const Page page("<div>" + items + "</div>");
  html::HtmlNode& div = page.first(html::Tag::Div);
  const std::string whole = html::Render(div);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t limit = 20 + static_cast<std::size_t>(round % 90);
    ASSERT_EQ(renderNode(div, limit), whole.substr(0, limit + 1)) << "round " << round;
  }
}

}  // namespace
}  // namespace zarn::prepare

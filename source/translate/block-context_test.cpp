/*
 * Runs BlockContexts on small pages and compares the resulting id-to-comment maps. span() builds a
 * marked text, contextsOf() wraps a body in a page, parses it and copies the result out, and each
 * test states the expected map or entry. The table test covers marking, block choice, repeated ids
 * and cutting. The second test covers very deep nesting.
 */
#include "source/translate/block-context.h"

#include <gtest/gtest.h>

#include <map>

#include "libraries/markup/html/parser/parser.h"

namespace zarn::translate {
namespace {

// A text span as preparation writes it.
std::string span(const std::string& id, const std::string& text) {
  return "<span data-zarn-reference=\"" + id + "\" data-replace-self=\"path:text." + id + ".text\">" + text +
         "</span>";
}

std::map<std::string, std::string> contextsOf(const std::string& body) {
  auto document = html::ParseDocument("<html><body>" + body + "</body></html>");
  std::map<std::string, std::string> contexts;
  // The keys view attribute values of the document, which is gone once this function returns, so
  // ids and comments are copied into strings here.
  for (auto& [id, text] : BlockContexts(*document->root())) contexts.emplace(id, text);
  return contexts;
}

TEST(BlockContexts, TheBlockAroundEachTextWithThePieceMarked) {
  using Map = std::map<std::string, std::string>;
  // Longer than kContextReach (120 bytes), so both sides are cut. The space beside the piece uses
  // one of the 120 bytes, which leaves 119 x's before or after the "...".
  const std::string longText(300, 'x');
  struct Case {
    const char* name;
    std::string body;
    Map expected;
  };
  const Case cases[] = {
      {"pieces of one paragraph",
       "<p>" + span("we", "We bake ") + "<strong>" + span("bread", "fresh bread") + "</strong>" +
           span("morning", " every\n  morning.") + "</p>",
       Map{{"we", "[[We bake]] fresh bread every morning."},
           {"bread", "We bake [[fresh bread]] every morning."},
           {"morning", "We bake fresh bread [[every morning.]]"}}},
      {"a text alone in its block has none", "<p>" + span("alone", " Alone ") + "</p>", Map{}},
      {"the innermost block counts",
       "<div>" + span("intro", "Intro") + "<p>" + span("a", "A") + " and " + span("b", "b") + "</p></div>",
       Map{{"a", "[[A]] and b"}, {"b", "A and [[b]]"}}},
      {"the first place of an id counts",
       "<li>" + span("x", "X") + " one</li><li>" + span("x", "X") + " two</li>", Map{{"x", "[[X]] one"}}},
      {"scripts and texts outside blocks are left out",
       "<span>" + span("free", "Free") + " text</span><p><script>var a;</script>" + span("s", "S") +
           " end</p>",
       Map{{"s", "[[S]] end"}}},
      {"long blocks are cut around the piece",
       "<p>" + longText + " " + span("mid", "middle") + " " + longText + "</p>",
       Map{{"mid", "..." + std::string(119, 'x') + " [[middle]] " + std::string(119, 'x') + "..."}}},
  };
  for (const Case& c : cases) EXPECT_EQ(contextsOf(c.body), c.expected) << c.name;
}

TEST(BlockContexts, DeepNestingNeedsNoRecursion) {
  // The 100000 divs are never closed, so the text sits at the bottom of the whole chain. A walk
  // with one stack frame per level could run out of stack here.
  std::string body;
  for (int i = 0; i < 100000; ++i) body += "<div>";
  body += span("deep", "Deep") + " text";
  EXPECT_EQ(contextsOf(body).at("deep"), "[[Deep]] text");
}

}  // namespace
}  // namespace zarn::translate

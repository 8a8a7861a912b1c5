// Direct lexer tests for what the html5lib vectors do not show: how
// character runs keep U+0000 apart, UTF-8 repair and CR handling in every kind of
// token, the tree builder's state switches, large tags, buffer reuse, and
// DecodeCharacterReferences.
#include "libraries/markup/html/lexer/lexer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Counts heap allocations while `gCountAllocations` is set.
bool gCountAllocations = false;
std::size_t gAllocations = 0;

}  // namespace

// Out of line, so the optimiser never pairs a new-expression with free().
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (gCountAllocations) ++gAllocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zarn::html {
namespace {

constexpr std::string_view kR = "\uFFFD";

std::string escapeText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\0':
        out += "\\0";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string renderToken(const HtmlToken& token) {
  switch (token.type) {
    case TokenType::Character:
      return "\"" + escapeText(token.data) + "\"";
    case TokenType::Comment:
      return "<!--" + escapeText(token.data) + "-->";
    case TokenType::Doctype:
      return "<!DOCTYPE " + token.name + ">";
    case TokenType::EndTag:
      return "</" + token.name + ">";
    case TokenType::StartTag: {
      std::string out = "<" + token.name;
      for (const auto& attribute : token.Attributes()) {
        out += " " + attribute.name + "=\"" + escapeText(attribute.value) + "\"";
      }
      return out + (token.selfClosing ? "/>" : ">");
    }
    case TokenType::EndOfFile:
      return "EOF";
  }
  return "?";
}

// Kind of a character run: 'n'ul or 't'ext; 'm'ixed when the run mixes
// U+0000 with other characters.
char runClass(std::string_view data) {
  auto classOf = [](char c) { return c == '\0' ? 'n' : 't'; };
  const char first = data.empty() ? 't' : classOf(data[0]);
  for (const char c : data) {
    if (classOf(c) != first) return 'm';
  }
  return first;
}

// All tokens up to the end, space separated. Where runs of one kind are
// cut is not significant, so neighbours of one kind are shown merged; a
// mixed run shows as MIXED. `afterFirstStartTag` is the state the tree
// builder would switch to after the first start tag.
std::string renderAll(Lexer& lexer, std::optional<LexerState> afterFirstStartTag = std::nullopt) {
  std::string out;
  std::string run;
  auto endRun = [&] {
    if (run.empty()) return;
    if (!out.empty()) out += " ";
    out += "\"" + escapeText(run) + "\"";
    run.clear();
  };
  for (;;) {
    const HtmlToken& token = lexer.Next();
    if (token.type == TokenType::EndOfFile) break;
    if (token.type == TokenType::Character) {
      if (token.data.empty()) return out + " EMPTY";
      if (runClass(token.data) == 'm') return out + " MIXED";
      if (!run.empty() && runClass(run) != runClass(token.data)) endRun();
      run += token.data;
      continue;
    }
    endRun();
    if (!out.empty()) out += " ";
    out += renderToken(token);
    if (token.type == TokenType::StartTag && afterFirstStartTag) {
      lexer.SetState(*afterFirstStartTag);
      afterFirstStartTag.reset();
    }
  }
  endRun();
  return out;
}

// renderAll of `input`, lexed from an exact-size heap copy so the address
// sanitizer catches any read past the end.
std::string render(std::string_view input, LexerState state = LexerState::Data,
                   std::string_view lastStartTag = {}) {
  auto buffer = std::make_unique<char[]>(input.size());
  std::copy(input.begin(), input.end(), buffer.get());
  Lexer lexer(std::string_view(buffer.get(), input.size()));
  lexer.SetState(state);
  if (!lastStartTag.empty()) lexer.SetLastStartTag(lastStartTag);
  return renderAll(lexer);
}

struct Case {
  std::string_view input;
  std::string expected;
  LexerState state = LexerState::Data;
  std::string_view lastStartTag = {};
};

void expectCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(render(c.input, c.state, c.lastStartTag), c.expected) << "input: " << escapeText(c.input);
  }
}

TEST(LexerTest, CharacterRunsKeepNulApart) {
  expectCases({
      {"ab cd", R"("ab cd")"},
      {" \n\t\fx", R"(" \n\t\fx")"},
      {std::string_view("a\0\0b", 4), R"("a" "\0\0" "b")"},
      {std::string_view("\0 x\0", 4), R"("\0" " x" "\0")"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
      {"x&#9;y&Tab;z", R"("x\ty\tz")"},
      {"a&#13;b", R"("a\rb")"},
      // &#0; is U+FFFD, never U+0000.
      {"a&#0;b", "\"a" + std::string(kR) + "b\""},
      {"  <p> \n", R"("  " <p> " \n")"},
      {"<!-- c --> x", R"(<!-- c --> " x")"},
      // NUL is replaced outside the data state, so it joins the run.
      {std::string_view("a\0b", 3), "\"a" + std::string(kR) + "b\"", LexerState::RcData},
      {std::string_view("a\0b", 3), "\"a" + std::string(kR) + "b\"", LexerState::PlainText},
      // CDATA sections pass U+0000 on, apart from the text.
      {std::string_view("a\0b]]>", 6), R"("a" "\0" "b")", LexerState::CdataSection},
      // A pending run ended by "</" at the end of input: the end came in
      // the same step as the new run and once overwrote the ready one.
      {"\xFF&#32;</", "\"" + std::string(kR) + " </\""},
      {std::string_view("\0</", 3), R"("\0" "</")"},
      // The text of a failed end tag joins the text around it.
      {"  </x y", R"("  </x y")", LexerState::RcData, "title"},
      {"a]]b]>", R"("a]]b]>")", LexerState::CdataSection},
  });
}

TEST(LexerTest, LongTextIsOneToken) {
  std::string text;
  while (text.size() < 200000)
    text +=
        "Stra\xC3\x9F"
        "e-42,";
  Lexer lexer(text);
  const HtmlToken& token = lexer.Next();
  EXPECT_EQ(token.type, TokenType::Character);
  EXPECT_EQ(token.data, text);
  EXPECT_EQ(lexer.Next().type, TokenType::EndOfFile);
}

TEST(LexerTest, InvalidUtf8BecomesReplacementCharacters) {
  const std::string r(kR);
  expectCases({
      {"\x80", "\"" + r + "\""},
      {"a\xC3", "\"a" + r + "\""},
      // A truncated sequence is one U+FFFD; the byte that broke it starts anew.
      {"\xE2\x82", "\"" + r + "\""},
      {"\xE2\x82x", "\"" + r + "x\""},
      {"\xF0\x9F\x98", "\"" + r + "\""},
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", "\"" + r + "\xF0\x9F\x98\x80\""},
      // Encoded surrogates, overlong forms and values past U+10FFFF: one per byte.
      {"\xED\xA0\x80", "\"" + r + r + r + "\""},
      {"\xC0\xAF", "\"" + r + r + "\""},
      {"\xF4\x90\x80\x80", "\"" + r + r + r + r + "\""},
      {"\xFF\xFE", "\"" + r + r + "\""},
      // Every kind of token is repaired.
      {"<a\xFF>", "<a" + r + ">"},
      {"<a b\xC3=\"\xE2\x82\" c=\xF0>", "<a b" + r + "=\"" + r + "\" c=\"" + r + "\">"},
      {"<!--\xE2\x82-->", "<!--" + r + "-->"},
      {"<!DOCTYPE \xC3>", "<!DOCTYPE " + r + ">"},
      {"x\xE2\x82", "\"x" + r + "\"", LexerState::RcData},
      {"x\xE2\x82", "\"x" + r + "\"", LexerState::ScriptData},
      // Cut off at the very end inside a tag: nothing to emit, nothing over-read.
      {"<a b=\"\xF0\x9F", ""},
      {"<!--\xE2", "<!--" + r + "-->"},
  });
}

TEST(LexerTest, CarriageReturnsBecomeLineFeeds) {
  expectCases({
      {"a\r\nb\rc\r", R"("a\nb\nc\n")"},
      {"\r\r\n\n", R"("\n\n\n")"},
      {"<a\rb=\"1\r\n2\" c='\r' d=x\re>", R"(<a b="1\n2" c="\n" d="x" e="">)"},
      {"<!--\r\n-->", R"(<!--\n-->)"},
      {"<!DOCTYPE\rhtml\r>", "<!DOCTYPE html>"},
      {"x\r\ny", R"("x\ny")", LexerState::RcData},
      {"x\ry", R"("x\ny")", LexerState::PlainText},
      // CR LF split by a reference is not one line break.
      {"\r&amp;\n", R"("\n&\n")"},
  });
}

// The tree builder switches the state after a start tag; the lexer knows
// the last start tag itself, so the matching end tag closes the text.
TEST(LexerTest, TreeBuilderSwitchesStates) {
  struct Switch {
    std::string_view input;
    LexerState state;
    std::string expected;
  };
  const std::vector<Switch> cases = {
      {"<title>a</b>&amp;</title><p>", LexerState::RcData, R"(<title> "a</b>&" </title> <p>)"},
      {"<style>p<b{}</STYLE >x", LexerState::RawText, R"(<style> "p<b{}" </style> "x")"},
      {"<script>if(a<b)s='</p>'</script>", LexerState::ScriptData, R"(<script> "if(a<b)s='</p>'" </script>)"},
      {"<script><!--<script></script>--></script>", LexerState::ScriptData,
       R"(<script> "<!--<script></script>-->" </script>)"},
      {"<plaintext></plaintext>", LexerState::PlainText, R"(<plaintext> "</plaintext>")"},
  };
  for (const auto& c : cases) {
    Lexer lexer(c.input);
    EXPECT_EQ(renderAll(lexer, c.state), c.expected) << c.input;
  }
}

TEST(LexerTest, CdataSectionsOnlyWhereAllowed) {
  const std::string_view input = "<![CDATA[x<y]]>z";
  for (const bool allow : {true, false}) {
    Lexer lexer(input);
    lexer.SetAllowCdata(allow);
    EXPECT_EQ(renderAll(lexer), allow ? R"("x<yz")" : R"(<!--[CDATA[x<y]]--> "z")") << allow;
  }
}

// Every state meets the end of input somewhere in this page's prefixes;
// lexed from exact-size buffers, the address sanitizer sees any read past
// the end (as one parser did on "<p title=&amp").
TEST(LexerTest, EveryPrefixEndsCleanly) {
  const std::string page =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD\" 'sys'><!doctype x SYSTEM \"s\" junk><p title=&amp "
      "class='a&notin;b'"
      " data-x=\"&#x41;&#65\" hidden/>caf\xC3\xA9 &amp &#128512; &#x; &unknown; \xF0\x9F\x98\x80\r\n<!-- c "
      "-- ->"
      "<!----!><!--<!--x--><? pi ><![CDATA[d]]></p ><a b=c>&copy=x</a><script><!--<script>-</script>-->"
      "</script><</ x>\xE2\x82";
  const LexerState states[] = {LexerState::Data,       LexerState::RcData,    LexerState::RawText,
                               LexerState::ScriptData, LexerState::PlainText, LexerState::CdataSection};
  for (const LexerState state : states) {
    for (std::size_t length = 0; length <= page.size(); ++length) {
      const std::string rendered = render(std::string_view(page).substr(0, length), state, "script");
      ASSERT_EQ(rendered.find("MIXED"), std::string::npos) << length << " " << rendered;
    }
  }
}

TEST(LexerTest, EndOfFileRepeats) {
  Lexer lexer("<p");
  EXPECT_EQ(lexer.Next().type, TokenType::EndOfFile);
  EXPECT_EQ(lexer.Next().type, TokenType::EndOfFile);
  Lexer empty("");
  EXPECT_EQ(empty.Next().type, TokenType::EndOfFile);
  EXPECT_EQ(empty.Next().type, TokenType::EndOfFile);
}

// Tags with many attributes check duplicates through a hash index; the
// first of two equal names wins there as in small tags, also across the
// index's growth.
TEST(LexerTest, DuplicateAttributesInLargeTags) {
  std::string input = "<x";
  for (int i = 0; i < 300; ++i) input += " a" + std::to_string(i) + "=" + std::to_string(i);
  for (int i = 0; i < 300; i += 7) input += " A" + std::to_string(i) + "=dup";
  input += " last=1>";
  Lexer lexer(input);
  const HtmlToken& token = lexer.Next();
  ASSERT_EQ(token.type, TokenType::StartTag);
  ASSERT_EQ(token.Attributes().size(), 301u);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(token.attributes[i].name, "a" + std::to_string(i));
    EXPECT_EQ(token.attributes[i].value, std::to_string(i));
  }
  EXPECT_EQ(token.attributes[300].name, "last");
  // The next tag starts with a fresh list.
  Lexer second("<x a=1 b=2 a=3><y a=4 a=5>");
  EXPECT_EQ(renderToken(second.Next()), R"(<x a="1" b="2">)");
  EXPECT_EQ(renderToken(second.Next()), R"(<y a="4">)");
}

TEST(LexerTest, WarmNextDoesNotAllocate) {
  const std::string chunk =
      "<!DOCTYPE html><div class=\"a b\" id=x data-v='1&amp;2' hidden>Text &amp; more &notit; caf\xC3\xA9 "
      "&#x20AC; \xFF<br/><!-- note --><a href=\"?a=1&copy=2\">link</a>\r\n</div>";
  std::size_t perChunk = 0;
  for (Lexer counter(chunk); counter.Next().type != TokenType::EndOfFile;) ++perChunk;
  std::string input;
  for (int i = 0; i < 20; ++i) input += chunk;
  Lexer lexer(input);
  for (std::size_t i = 0; i < 3 * perChunk; ++i) lexer.Next();
  std::size_t tokens = 0;
  gAllocations = 0;
  gCountAllocations = true;
  while (lexer.Next().type != TokenType::EndOfFile) ++tokens;
  gCountAllocations = false;
  EXPECT_EQ(tokens, 17 * perChunk);
  EXPECT_EQ(gAllocations, 0u);
}

TEST(LeadingWhitespaceTest, CountsEveryKindAtAnyLength) {
  const std::string spaces = " \t\n\f\r";
  for (std::size_t length = 0; length < 70; ++length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += spaces[i % spaces.size()];
    EXPECT_EQ(LeadingWhitespace(text), length);
    // Bytes that are close to whitespace, and non-ASCII, end the run.
    for (const char stop : {'x', '\v', '\0', '\x1F', '!', '\xA0'}) {
      EXPECT_EQ(LeadingWhitespace(text + stop + "   "), length) << length << " " << int(stop);
    }
  }
}

TEST(DecodeCharacterReferencesTest, DecodesLikeTextContent) {
  const std::string r(kR);
  const std::vector<std::pair<std::string_view, std::string>> cases = {
      {"&lt;b&gt;", "<b>"},
      {"&amp", "&"},
      {"&AMP;amp;", "&amp;"},
      {"&notit;", "\xC2\xACit;"},
      {"&notin;", "\xE2\x88\x89"},
      {"&copy=2", "\xC2\xA9=2"},
      {"&NotEqualTilde;", "\xE2\x89\x82\xCC\xB8"},
      {"&#65;&#x42;&#X43&#0068;", "ABCD"},
      {"&#x80;&#x9F;&#x81;", "\xE2\x82\xAC\xC5\xB8\xC2\x81"},
      {"&#0;&#xD800;&#x110000;&#99999999999999999999;", r + r + r + r},
      // Not references: kept as they are.
      {"&foo; & &; &#; &#x; &#xg; a&b", "&foo; & &; &#; &#x; &#xg; a&b"},
      {"&", "&"},
      {"&#", "&#"},
      {"\r\n\xFF", "\r\n\xFF"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(DecodeCharacterReferences(input), expected) << input;
  }
}

}  // namespace
}  // namespace zarn::html

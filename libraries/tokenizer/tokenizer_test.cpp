/*
 * Checks the lexer through its public interface: text goes into a Tokenizer, and the resulting
 * Stream is compared with expected tokens, positions, values and pool sizes. The table tests
 * render a whole stream as one string or read its first token, so a case is one row of input and
 * result. configure() supplies the shared definitions; tests that need others set them up
 * themselves. Streams hand their tokens back on destruction, so a tokenizer is declared ahead of
 * its streams.
 */
#include "libraries/tokenizer/tokenizer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "libraries/tokenizer/helpers.h"

namespace zarn::tokenizer {
namespace {

constexpr TokenKey kLen = 1;
constexpr TokenKey kLength = 2;
constexpr TokenKey kPipe = 3;
constexpr TokenKey kQuote = 4;

std::string keyName(const Token& token) {
  switch (token.Key()) {
    case TokenKeyword:
      return "kw";
    case TokenInteger:
      return "int";
    case TokenFloat:
      return "float";
    // A string token has this key whatever its kind; the key given to DefineStringToken comes from
    // StringKey().
    case TokenString:
      return "str";
    case TokenUnknown:
      return "unk";
    default:
      return std::to_string(token.Key());
  }
}

// The stream as "key(value) key(value)", walking it with GoNext.
std::string render(Stream& stream) {
  std::string out;
  // Both checks are needed: a stream without tokens has a null current token yet counts as valid,
  // while one walked past its end stands on the undefined token. The walk uses the stream up, so a
  // second call would return an empty text.
  for (; stream.CurrentToken() != nullptr && stream.IsValid(); stream.GoNext()) {
    const Token& token = *stream.CurrentToken();
    if (!out.empty()) out += ' ';
    out += keyName(token) + "(" + std::string(token.Value()) + ")";
  }
  return out;
}

// Separate bits, so a case may combine them with |; kPlain adds no flag.
enum Config : std::uint16_t { kPlain = 0, kExpression = 1, kNumberUnderscore = 2, kStop = 4 };

// Defined texts len and length, "|", a double-quoted string kind with
// backslash escapes; kExpression adds the flags the expression language uses.
void configure(Tokenizer& t, unsigned config) {
  t.DefineTokens(kLen, {"len"}).DefineTokens(kLength, {"length"}).DefineTokens(kPipe, {"|"});
  t.DefineStringToken(kQuote, "\"", "\"").SetEscapeSymbol('\\');
  if (config & kExpression) t.AllowKeywordUnderscore().AllowNumbersInKeyword();
  if (config & kNumberUnderscore) t.AllowNumberUnderscore();
  if (config & kStop) t.StopOnUnknown();
}

// Several rows show where a rule gives up. In "1e+x" no digit follows the exponent sign, so the
// number ends at 1, and e, + and x are scanned afresh. In "1.5_0" the number flag covers only
// digits before the point, so the number stops at 1.5, and without the keyword flag the "_" fits
// no rule.
TEST(TokenizerTest, ScanningRules) {
  const struct {
    const char* input;
    unsigned config;
    const char* expected;
  } cases[] = {
      // Defined texts win without a word boundary, longest first; inside a
      // keyword they are not looked for.
      {"lenient", kExpression, "1(len) kw(ient)"},
      {"length|len", kExpression, "2(length) 3(|) 1(len)"},
      {"xlen", kExpression, "kw(xlen)"},
      // Numbers.
      {"12 007", kExpression, "int(12) int(007)"},
      {"1.5 1. 2e5 1.5e-3 2E+7", kExpression, "float(1.5) float(1.) float(2e5) float(1.5e-3) float(2E+7)"},
      {"1.5.3", kExpression, "float(1.5) unk(.) int(3)"},
      {"1e", kExpression, "int(1) kw(e)"},
      {"1e+x", kExpression, "int(1) kw(e) unk(+) kw(x)"},
      {"1.e5", kExpression, "float(1.) kw(e5)"},
      {"0.name", kExpression, "float(0.) kw(name)"},
      {"3abc", kExpression, "int(3) kw(abc)"},
      {"-4", kExpression, "unk(-) int(4)"},
      {"1_000", kExpression, "int(1) kw(_000)"},
      {"1_000.5", kNumberUnderscore, "float(1_000.5)"},
      {"1.5_0", kNumberUnderscore, "float(1.5) unk(_) int(0)"},
      // Keywords and their flags.
      {"_a1 1a", kExpression, "kw(_a1) int(1) kw(a)"},
      {"_a1", kPlain, "unk(_) kw(a) int(1)"},
      {"élan été", kPlain, "kw(élan) kw(été)"},
      // A multi-byte character that is no letter, and invalid UTF-8: one
      // unknown token per byte.
      {"a€", kPlain, "kw(a) unk(\xE2) unk(\x82) unk(\xAC)"},
      {"\xC3(", kPlain, "unk(\xC3) unk(()"},
      // Strings: escapes keep the string open; two backslashes do not.
      {R"("abc" x)", kExpression, R"(str("abc") kw(x))"},
      {R"("a\"b" x)", kExpression, R"(str("a\"b") kw(x))"},
      {R"("a\\"b")", kExpression, R"(str("a\\") kw(b) str("))"},
      {R"("len|x)", kExpression, R"(str("len|x))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Flags can only be added to a tokenizer, so each row gets a new one.
    Tokenizer t;
    configure(t, c.config);
    Stream stream = t.ParseString(c.input);
    EXPECT_EQ(render(stream), c.expected);
  }
}

TEST(TokenizerTest, NulEndsTheScanAndStopLeavesTheRest) {
  Tokenizer t;
  configure(t, kPlain);
  // The explicit length keeps the bytes after the NUL; a plain conversion from the literal would
  // stop at ab.
  const std::string withNul("ab\0cd", 5);
  Stream nul = t.ParseBytes(withNul);
  EXPECT_EQ(nul.Len(), 1);
  EXPECT_EQ(nul.Parsed(), 2);

  Tokenizer stopping;
  configure(stopping, kStop);
  Stream stopped = stopping.ParseString("a ! b");
  EXPECT_EQ(stopped.Len(), 1);
  // The a and the space after it are consumed; the scan halts in front of the ! at offset 2.
  EXPECT_EQ(stopped.Parsed(), 2);
}

TEST(TokenizerTest, PositionsIndentsAndLines) {
  Tokenizer t;
  configure(t, kExpression);
  Stream stream = t.ParseString("a b  ");
  ASSERT_EQ(stream.Len(), 2);
  const Token* a = stream.CurrentToken();
  const Token* b = a->Next();
  EXPECT_EQ(a->ID(), 0);
  EXPECT_EQ(a->Offset(), 0);
  EXPECT_EQ(a->Indent(), "");
  EXPECT_EQ(b->ID(), 1);
  EXPECT_EQ(b->Offset(), 2);
  EXPECT_EQ(b->Indent(), " ");
  EXPECT_EQ(b->Prev(), a);
  EXPECT_EQ(stream.WsTail(), "  ");
  // Trailing whitespace belongs to no token but counts as parsed: 3 bytes up to the end of b and 2
  // after it.
  EXPECT_EQ(stream.Parsed(), 5);

  Stream lines = t.ParseString("x\ny \"p\nq\" z\n\n w");
  const struct {
    const char* value;
    std::int64_t line;
    std::int64_t offset;
  } expected[] = {{"x", 1, 0}, {"y", 2, 2}, {"\"p\nq\"", 2, 4}, {"z", 3, 10}, {"w", 5, 14}};
  const Token* token = lines.CurrentToken();
  for (const auto& e : expected) {
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->Value(), e.value);
    EXPECT_EQ(token->Line(), e.line) << e.value;
    EXPECT_EQ(token->Offset(), e.offset) << e.value;
    token = token->Next();
  }
  EXPECT_EQ(token, nullptr);
}

TEST(TokenizerTest, StreamsWithoutTokens) {
  Tokenizer t;
  for (std::string_view input : {"", " \t\n\r "}) {
    Stream stream = t.ParseString(input);
    EXPECT_EQ(stream.Len(), 0);
    EXPECT_EQ(stream.Head(), nullptr);
    EXPECT_EQ(stream.CurrentToken(), nullptr);
    // Valid although there is no token, so callers have to test the current token for null as
    // well.
    EXPECT_TRUE(stream.IsValid());
    EXPECT_EQ(stream.WsTail(), input);
    stream.GoNext();
    EXPECT_EQ(stream.CurrentToken(), nullptr);
  }
}

TEST(TokenizerTest, GoNextPastTheEndAndBack) {
  Tokenizer t;
  Stream stream = t.ParseString("a b");
  const Token* b = stream.CurrentToken()->Next();
  stream.GoNext();
  EXPECT_EQ(stream.CurrentToken(), b);
  stream.GoNext();
  EXPECT_FALSE(stream.IsValid());
  EXPECT_EQ(stream.CurrentToken(), &Token::Undefined());
  EXPECT_FALSE(stream.CurrentToken()->IsValid());
  EXPECT_EQ(stream.CurrentToken()->ID(), -1);
  // From the undefined token a further step returns to the last real token, so a loop must test
  // IsValid() after each step.
  stream.GoNext();
  EXPECT_TRUE(stream.IsValid());
  EXPECT_EQ(stream.CurrentToken(), b);

  stream.Close();
  EXPECT_EQ(stream.Len(), 0);
  // A closed stream reports the undefined token as its head, unlike the null of a scan that found
  // nothing.
  EXPECT_EQ(stream.Head(), &Token::Undefined());
  EXPECT_FALSE(stream.IsValid());
}

TEST(TokenizerTest, PoolRecyclesTokensOfClosedStreams) {
  Tokenizer t;
  configure(t, kExpression);
  {
    Stream first = t.ParseString("a b c d");
    EXPECT_EQ(t.PoolSize(), 5u);  // four tokens and the pending one
  }
  // The destroyed stream gave its tokens back; a second parse reuses them,
  // and the tokens come back cleared.
  Stream second = t.ParseString("\"x\" y");
  EXPECT_EQ(t.PoolSize(), 5u);
  const Token* y = second.CurrentToken()->Next();
  EXPECT_EQ(y->StringSettings(), nullptr);
  EXPECT_EQ(y->Indent(), " ");
  // The same link field serves the free list, so a recycled token must come back with it reset, as
  // takeToken() does.
  EXPECT_EQ(y->Next(), nullptr);
  // Two streams at once need tokens of their own.
  Stream third = t.ParseString("p q r s t");
  // The second stream keeps 2 of the 5 tokens and its pending one has gone back, leaving 3 free.
  // Five tokens and a pending one need 6, so 3 are added: 5 + 3 = 8.
  EXPECT_EQ(t.PoolSize(), 8u);
  EXPECT_EQ(render(second), "str(\"x\") kw(y)");
  EXPECT_EQ(render(third), "kw(p) kw(q) kw(r) kw(s) kw(t)");

  Stream moved = std::move(third);
  EXPECT_EQ(moved.Len(), 5);
}

TEST(TokenizerTest, DefinitionsAndIndex) {
  Tokenizer t;
  t.DefineTokens(0, {"zero"}).DefineTokens(-3, {"minus"});
  // Rejected definitions leave the index unbuilt, and its zeroed bounds give an empty run.
  EXPECT_TRUE(t.Index('z').empty());
  EXPECT_TRUE(t.Index('m').empty());
  EXPECT_TRUE(t.Tokens(0).empty());

  t.DefineTokens(kLen, {"len", "", "l"}).DefineTokens(kLength, {"length"});
  const auto index = t.Index('l');
  // The empty text is skipped, and the order goes by length although len was registered first.
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index[0].Token, "length");
  EXPECT_EQ(index[1].Token, "len");
  EXPECT_EQ(index[2].Token, "l");
  ASSERT_EQ(t.Tokens(kLen).size(), 2u);

  // A second call replaces the key's list; its earlier texts stay indexed
  // and still scan under that key.
  t.DefineTokens(kLen, {"x"});
  ASSERT_EQ(t.Tokens(kLen).size(), 1u);
  EXPECT_EQ(t.Tokens(kLen)[0].Token, "x");
  EXPECT_EQ(t.Index('l').size(), 3u);
  Stream stream = t.ParseString("l");
  EXPECT_EQ(stream.CurrentToken()->Key(), kLen);

  // A string kind without opening delimiter is never scanned.
  t.DefineStringToken(9, "", "\"");
  Stream unscanned = t.ParseString("\"");
  EXPECT_EQ(unscanned.CurrentToken()->Key(), TokenUnknown);
}

// The first token of `input` scanned by `t`.
std::string unescaped(Tokenizer& t, std::string_view input) {
  Stream stream = t.ParseString(input);
  std::string scratch;
  // Copied into a string, because the view may lead into scratch, which ends with this function.
  // The input must yield a token, since the current token is null otherwise.
  return std::string(stream.CurrentToken()->ValueUnescaped(scratch));
}

TEST(TokenTest, UnescapedContent) {
  // Has an escape byte but no special symbols, so \n in a string gives a plain n; the next
  // tokenizer turns it into a line feed.
  Tokenizer plain;
  configure(plain, kExpression);
  Tokenizer escapes;
  escapes.DefineStringToken(kQuote, "\"", "\"")
      .SetEscapeSymbol('\\')
      .SetSpecialSymbols(DefaultStringEscapes());
  // With two-byte delimiters a lone > does not close the string: <<a> stays open and its content
  // is a>.
  Tokenizer angles;
  angles.DefineStringToken(kQuote, "<<", ">>");
  const struct {
    Tokenizer* t;
    const char* input;
    const char* content;
  } cases[] = {
      {&plain, R"("abc")", "abc"},  {&plain, R"("a\"b")", "a\"b"}, {&plain, R"("a\\b")", "a\\b"},
      {&plain, R"("a\nb")", "anb"}, {&plain, R"("abc)", "abc"},    {&plain, R"(")", ""},
      {&plain, R"("ab\)", "ab\\"},  {&plain, "word", "word"},      {&escapes, R"("a\nb\t\\")", "a\nb\t\\"},
      {&escapes, R"("\q")", "q"},   {&angles, "<<a>>", "a"},       {&angles, "<<>>", ""},
      {&angles, "<<", ""},          {&angles, "<<a>", "a>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(unescaped(*c.t, c.input), c.content);
  }

  Stream stream = plain.ParseString(R"("abc" "a\"b")");
  std::string scratch = "untouched";
  const Token* simple = stream.CurrentToken();
  // Without escapes the content is a view of the input, not a copy.
  const std::string_view view = simple->ValueUnescaped(scratch);
  EXPECT_EQ(view.data(), simple->Value().data() + 1);
  EXPECT_EQ(scratch, "untouched");
  EXPECT_EQ(simple->Next()->ValueUnescapedString(), "a\"b");
  EXPECT_EQ(simple->StringKey(), kQuote);
  EXPECT_TRUE(simple->IsString());
}

// Values out of range are clamped, not rejected. The 20 digits exceed 64 bits, so ValueInt() gives
// the maximum and ValueFloat() the double of that maximum, not 1e20; 1e400 becomes infinity as a
// double and the maximum as an integer. Tokens that are not numbers give 0 for both, even the
// string "5".
TEST(TokenTest, NumericValues) {
  Tokenizer t;
  configure(t, kExpression);
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const double kInf = std::numeric_limits<double>::infinity();
  const struct {
    const char* input;
    std::int64_t integer;
    double real;
  } cases[] = {
      {"7", 7, 7},           {"007", 7, 7},      {"99999999999999999999", kMax, static_cast<double>(kMax)},
      {"2.9", 2, 2.9},       {"1.", 1, 1},       {"2.5e3", 2500, 2500},
      {"1e400", kMax, kInf}, {"0.1e-400", 0, 0}, {"1e-99999999999999999999999", 0, 0},
      {"word", 0, 0},        {"\"5\"", 0, 0},    {"|", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Stream stream = t.ParseString(c.input);
    // Guards against a literal being split, in which case only its first part would be compared.
    ASSERT_EQ(stream.Len(), 1);
    EXPECT_EQ(stream.CurrentToken()->ValueInt(), c.integer);
    EXPECT_EQ(stream.CurrentToken()->ValueFloat(), c.real);
  }
}

TEST(TokenTest, KindsAndDescription) {
  Tokenizer t;
  configure(t, kExpression);
  Stream stream = t.ParseString("x\n  len");
  const Token* keyword = stream.CurrentToken();
  // Without string settings StringKey() falls back to TokenString, even for a keyword, so it
  // cannot tell strings from other tokens.
  EXPECT_EQ(keyword->StringKey(), TokenString);
  EXPECT_EQ(keyword->StringSettings(), nullptr);
  EXPECT_TRUE(keyword->IsKeyword());
  EXPECT_FALSE(keyword->IsNumber());
  EXPECT_FALSE(keyword->IsString());
  const Token* len = keyword->Next();
  EXPECT_TRUE(len->Is(kPipe, kLength, kLen));
  EXPECT_FALSE(len->Is(kPipe));
  // The x is at offset 0, the line feed at 1 and two spaces follow, so len starts at 4 with an
  // indent of 3 bytes.
  EXPECT_EQ(len->String(),
            "{\n\tId: 1\n\tKey: 1\n\tValue: len\n\tPosition: 4\n\tIndent: 3 bytes\n\tLine: 2\n}");
  EXPECT_FALSE(Token::Undefined().IsValid());
}

}  // namespace
}  // namespace zarn::tokenizer

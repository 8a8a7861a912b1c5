/*
 * Checks the YAML parser and the resolution of its scalars through tables of input and expected
 * text. For the tree tests, parseToText turns a result into one string: the rendered tree, the
 * word empty, or the error message with its position. The limit tests build their large inputs
 * with nested and billionLaughs. The schema tests place a scalar as the value of a one-key mapping
 * and compare its type name and text once resolved.
 */
#include "libraries/utilities/yaml/yaml.h"

#include <gtest/gtest.h>

#include <string>

namespace zarn::yaml {
namespace {

// A compact text form of a node: scalars with their style marker
// (plain bare, ' single, " double, | literal, > folded) and tag.
std::string render(const Document& doc, NodeId node) {
  std::string out;
  const std::string_view tag = doc.Tag(node);
  if (!tag.empty()) out += "<" + std::string(tag) + ">";
  switch (doc.Kind(node)) {
    case NodeKind::Scalar: {
      // The style's enumerator value is the index, so these markers must stay in the order of the
      // enumerators, and a new style needs an entry here. Only an opening marker is written: a
      // single-quoted x renders as 'x.
      static constexpr const char* kStyle[] = {"", "'", "\"", "|", ">"};
      out += kStyle[static_cast<int>(doc.Style(node))];
      out += doc.Value(node);
      return out;
    }
    case NodeKind::Sequence: {
      out += "[";
      const auto children = doc.Children(node);
      for (std::size_t i = 0; i < children.size(); ++i) out += (i ? ", " : "") + render(doc, children[i]);
      return out + "]";
    }
    case NodeKind::Mapping: {
      out += "{";
      const auto children = doc.Children(node);
      // Children of a mapping alternate key and value, so {a: 1, b: 2} has four of them and the
      // loop steps by two. The read at i + 1 relies on the count being even.
      for (std::size_t i = 0; i < children.size(); i += 2) {
        out += (i ? ", " : "") + render(doc, children[i]) + ": " + render(doc, children[i + 1]);
      }
      return out + "}";
    }
  }
  return out;
}

// Folds the three outcomes of a parse into one string. The error is checked before the document is
// used, and Root is asked for only once Empty has been ruled out.
std::string parseToText(std::string_view text) {
  auto doc = Parse(text);
  if (!doc) return "error: " + doc.error().message;
  if (doc->Empty()) return "empty";
  return render(*doc, doc->Root());
}

// The rows pin down details of the text: a key with no value renders as nothing after the colon,
// |- drops the last line break while > keeps one and joins lines with a space, !!str expands to
// its full tag, an alias renders as the content of its anchor, and a leading byte order mark is
// not part of the first key.
TEST(YamlParse, BuildsTheTree) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"", "empty"},
      {"# only a comment\n", "empty"},
      {"a: 1\nb: 'x'\nc: \"y\"\nd:\n", "{a: 1, b: 'x, c: \"y, d: }"},
      {"list:\n    - a\n    - b: c\n      d: e\n", "{list: [a, {b: c, d: e}]}"},
      {"t: |-\n    one\n    two\nf: >\n    x\n    y\n", "{t: |one\ntwo, f: >x y\n}"},
      {"x: !!str 12\ny: !custom z\n", "{x: <tag:yaml.org,2002:str>12, y: <!custom>z}"},
      {"base: &b {k: v}\ncopy: *b\n", "{base: {k: v}, copy: {k: v}}"},
      {"\xEF\xBB\xBFkey: value\n", "{key: value}"},
      {"only scalar", "only scalar"},
  };
  for (const Case& c : cases) EXPECT_EQ(parseToText(c.input), c.expected) << c.input;
}

TEST(YamlParse, MarksCountFromOne) {
  auto doc = Parse("a:\n  b: [x, yy]\n");
  ASSERT_TRUE(doc) << doc.error().message;
  // Index 1 is the value of the first pair, since index 0 is its key. In the sequence below, index
  // 1 is simply the second item.
  const NodeId inner = doc->Children(doc->Root())[1];
  const NodeId list = doc->Children(inner)[1];
  const NodeId yy = doc->Children(list)[1];
  EXPECT_EQ(doc->MarkOf(inner).line, 2u);
  EXPECT_EQ(doc->MarkOf(inner).column, 3u);
  EXPECT_EQ(doc->MarkOf(yy).line, 2u);
  // Two spaces put b in column 3, the bracket is in column 6, x in 7, and yy starts in 10.
  EXPECT_EQ(doc->MarkOf(yy).column, 10u);
}

// For depth 3 this gives [[[]]], that is three sequences with the innermost empty.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Nine levels of ten aliases each: a few hundred bytes that would expand to
// a billion nodes.
std::string billionLaughs() {
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int level = 1; level <= 9; ++level) {
    const std::string previous = "*a" + std::to_string(level - 1);
    text += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    for (int i = 0; i < 10; ++i) text += (i ? ", " : "") + previous;
    text += "]\n";
  }
  return text;
}

TEST(YamlParse, RejectsBadInputWithPosition) {
  // Neither part is too deep alone: 600 levels under the anchor and 500 around the alias. Only
  // their sum passes 1000, so the depth has to be checked with the alias expanded. The alias
  // stands in column 504, after three characters and 500 brackets.
  std::string deepAlias =
      "a: &deep " + nested(600) + "\nb: " + std::string(500, '[') + "*deep" + std::string(500, ']') + "\n";
  struct Case {
    // Strings instead of pointers to literals, because some inputs are built at run time and one
    // holds a NUL byte, whose length of 7 must be given or the text would end at the NUL.
    std::string input;
    std::string expected;
  } cases[] = {
      {"a: 1\nb: 2\na: 3\n", "yaml: line 3 column 1: duplicate key a"},
      {"m: {k1: 1, k2: 2, k3: 3, k4: 4, k5: 5, k6: 6, k7: 7, k8: 8, k9: 9, k3: 0, k1: 0}\n",
       "yaml: line 1 column 68: duplicate key k3"},
      {"'1': x\n1: y\n", "yaml: line 2 column 1: duplicate key 1"},
      {"? [a, b]\n: 1\n", "yaml: line 1 column 3: a mapping key must be a scalar, not a sequence"},
      {"a: *nowhere\n", "yaml: line 1 column 4: unknown anchor nowhere"},
      {"a: &self [1, *self]\n", "yaml: line 1 column 14: alias *self inside its own anchor"},
      {"a: 1\n---\nb: 2\n", "yaml: line 2 column 1: more than one document"},
      {"a: b: c\n", "yaml: line 1 column 5: mapping values are not allowed in this context"},
      {"a: [1, 2\nb: 3\n",
       "yaml: line 2 column 2: did not find expected ',' or ']' (while parsing a flow sequence at line 1 "
       "column 4)"},
      {"a: caf\xC3\n", "yaml: line 1 column 8: invalid trailing UTF-8 octet"},
      {"a: caf\xC3", "yaml: line 1 column 7: incomplete UTF-8 octet sequence"},
      {"a: \xFF\n", "yaml: line 1 column 4: invalid leading UTF-8 octet"},
      {std::string("a: b\0c\n", 7), "yaml: line 1 column 5: control characters are not allowed"},
      {"a:\n\tb: 1\n",
       "yaml: line 2 column 1: found character that cannot start any token (while scanning for the next "
       "token "
       "at line 2 column 1)"},
      {"x: " + nested(1000), "yaml: line 1 column 1003: nesting deeper than 1000 levels"},
      {billionLaughs(), "yaml: line 6 column 45: aliases expand to more than 1000000 nodes"},
      {deepAlias, "yaml: line 2 column 504: alias nests deeper than 1000 levels when expanded"},
  };
  for (const Case& c : cases) EXPECT_EQ(parseToText(c.input), "error: " + c.expected) << c.input;
}

TEST(YamlParse, AcceptsTheLimits) {
  // The root mapping takes one level, so 999 sequences below it reach exactly 1000. One more fails
  // in the test above, at its 1000th bracket in column 1003.
  auto deep = Parse("x: " + nested(999));
  EXPECT_TRUE(deep) << deep.error().message;
  // Aliases that stay under the expansion limit are fine.
  std::string text = "a: &a [" + std::string(999, 'x') + "]\nb: [";
  // The anchored list holds a single scalar of 999 characters, so 900 aliases stand for only about
  // 1800 nodes, though for nearly 900000 characters.
  for (int i = 0; i < 900; ++i) text += (i ? ", " : "") + std::string("*a");
  auto shared = Parse(text + "]\n");
  EXPECT_TRUE(shared) << shared.error().message;
}

// The prefix takes three columns, so errors about the scalar itself are expected at column 4.
// Parse and resolution errors come back in the same form.
std::string resolved(std::string_view scalar) {
  auto doc = Parse("v: " + std::string(scalar) + "\n");
  if (!doc) return "error: " + doc.error().message;
  auto value = ResolveScalar(*doc, doc->Children(doc->Root())[1]);
  if (!value) return "error: " + value.error().message;
  return std::string(value->TypeName()) + " " + ToText(*value);
}

// Only the listed spellings of null and the booleans are special: nULL and yes stay strings. A
// leading zero does not mean octal, but 0o17 is 1 * 8 + 7 = 15. One above the largest int64
// becomes a float64. Quotes, block style and the ! tag force a string, !!int reads even quoted
// text as a number, and an unknown tag leaves the result as it would be without it.
TEST(YamlResolve, CoreSchema) {
  struct Case {
    const char* scalar;
    const char* expected;
  } cases[] = {
      {"", "nil <nil>"},
      {"~", "nil <nil>"},
      {"null", "nil <nil>"},
      {"NULL", "nil <nil>"},
      {"nULL", "string nULL"},
      {"true", "bool true"},
      {"False", "bool false"},
      {"yes", "string yes"},
      {"off", "string off"},
      {"42", "int64 42"},
      {"-17", "int64 -17"},
      {"+5", "int64 5"},
      {"012", "int64 12"},
      {"0o17", "int64 15"},
      {"0x1F", "int64 31"},
      {"0b101", "string 0b101"},
      {"1_000", "string 1_000"},
      {"9223372036854775807", "int64 9223372036854775807"},
      {"-9223372036854775808", "int64 -9223372036854775808"},
      {"9223372036854775808", "float64 9.223372036854776e+18"},
      {"1.5", "float64 1.5"},
      {"-.5", "float64 -0.5"},
      {"5.", "float64 5"},
      {"1e3", "float64 1000"},
      {"2.5E-3", "float64 0.0025"},
      {"1e999", "float64 +Inf"},
      {".inf", "float64 +Inf"},
      {"-.Inf", "float64 -Inf"},
      {".NaN", "float64 NaN"},
      {".", "string ."},
      {"1.2.3", "string 1.2.3"},
      {"12:30", "string 12:30"},
      {"'42'", "string 42"},
      {"\"true\"", "string true"},
      {"!!str 42", "string 42"},
      {"! 42", "string 42"},
      {"!!int '42'", "int64 42"},
      {"!!float 3", "float64 3"},
      {"!!bool yes", "error: yaml: line 1 column 4: cannot read yes as !!bool"},
      {"!other 42", "int64 42"},
      {"|-\n  7", "string 7"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolved(c.scalar), c.expected) << c.scalar;
}

TEST(YamlResolve, ToValueBuildsMapsAndLists) {
  auto doc = Parse("a: [1, x, {b: null}]\nc: {}\nd: []\n");
  ASSERT_TRUE(doc);
  auto value = ToValue(*doc, doc->Root());
  ASSERT_TRUE(value) << value.error().message;
  // The kinds are checked apart from the text, which shows the content but does not name the kind
  // of the container.
  EXPECT_EQ(value->kind(), DataValue::Kind::TextMap);
  EXPECT_EQ(ToText(*value), "map[a:[1 x map[b:<nil>]] c:map[] d:[]]");
  EXPECT_EQ(value->AsMap().at("a").kind(), DataValue::Kind::List);
}

}  // namespace
}  // namespace zarn::yaml

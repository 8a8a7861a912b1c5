// The subset reader against Parse: on every text it takes, it must give the
// events of Parse's tree; everything else it must decline.
#include "libraries/utilities/yaml/block-reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "libraries/utilities/yaml/awkward-texts.h"

namespace zarn::yaml {
namespace {

// Puts the style into the compared text, so a reader that decodes the right characters under the
// wrong style still fails: 'a' gives S(a) where plain a gives P(a). The reader declines folded
// blocks, so F can come only from Parse's side.
char styleLetter(ScalarStyle style) {
  switch (style) {
    case ScalarStyle::Plain:
      return 'P';
    case ScalarStyle::SingleQuoted:
      return 'S';
    case ScalarStyle::DoubleQuoted:
      return 'D';
    case ScalarStyle::Literal:
      return 'L';
    case ScalarStyle::Folded:
      return 'F';
  }
  // Reached only by a value that no case above names.
  return '?';
}

// Writes a scalar as letter(text). Control bytes, backslashes and ")" become hex escapes, so the
// first bare ")" ends the scalar and two different event lists cannot look alike. The plain text
// "a)" comes out as P(a\x29).
void appendScalar(std::string& out, ScalarStyle style, std::string_view value) {
  out += styleLetter(style);
  out += '(';
  for (const char c : value) {
    // Where char is signed, a byte such as 0xC3 would be negative, pass the test below 0x20 and
    // index kHex out of range.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || c == '\\' || c == ')') {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      // High half first: a line feed, 0x0A, becomes \x0a.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += ')';
}

// The events of the subset reader as text, or "declined".
std::string subsetEvents(std::string_view text) {
  // The loop always ends, because every path through the reader leads to StreamEnd or Declined.
  BlockReader reader(text);
  std::string out;
  while (true) {
    const Event event = reader.Next();
    switch (event.kind) {
      case EventKind::MappingStart:
        out += '{';
        break;
      case EventKind::SequenceStart:
        out += '[';
        break;
      case EventKind::End:
        // End does not say which kind of collection it closes, so both kinds close with "}", as in
        // parsedEvents: "a: []" reads {P(a)[}}.
        out += '}';
        break;
      case EventKind::Scalar:
        // The value's view lasts only until the next call of Next, so it is copied into the output
        // here.
        appendScalar(out, event.style, event.value);
        break;
      case EventKind::StreamEnd:
        return out;
      case EventKind::Declined:
        // A decline can come after events were already given, as in "a: b" followed by a deeper
        // "c: d". The partial output is dropped, since the caller would parse the whole text
        // again.
        return "declined";
    }
  }
}

// Parse's tree in the same form, or "error: " and its message.
std::string parsedEvents(std::string_view text) {
  auto document = Parse(text);
  // No event text can start with "error: ", since one begins with a bracket or a style letter and
  // "(". A text that the reader takes and Parse rejects therefore never compares equal.
  if (!document) return "error: " + document.error().message;
  std::string out;
  // Matches subsetEvents, which also returns an empty string when the text holds only blanks and
  // comments.
  if (document->Empty()) return out;
  // An open collection and the index of its next child. The walk keeps its own stack, so deep
  // nesting does not use up the call stack.
  struct Frame {
    NodeId node;
    std::size_t next;
  };
  std::vector<Frame> stack;
  // Writes a scalar at once. A collection only gets its opening bracket and a frame here; the loop
  // below writes its children and the closing bracket.
  auto visit = [&](NodeId node) {
    if (document->Kind(node) == NodeKind::Scalar) {
      appendScalar(out, document->Style(node), document->Value(node));
      return;
    }
    out += document->Kind(node) == NodeKind::Mapping ? '{' : '[';
    stack.push_back({node, 0});
  };
  visit(document->Root());
  while (!stack.empty()) {
    Frame& top = stack.back();
    const auto children = document->Children(top.node);
    if (top.next < children.size()) {
      // The index advances before visit runs. A push inside visit may move the frames and leave
      // `top` dangling, so `top` must not be used after this call.
      visit(children[top.next++]);
      continue;
    }
    out += '}';
    stack.pop_back();
  }
  return out;
}

// Either the reader declines, or it agrees with Parse (Parse may still
// reject duplicate keys, which the reader leaves to its caller).
void expectAgreesOrDeclines(std::string_view text) {
  const std::string subset = subsetEvents(text);
  if (subset == "declined") return;
  const std::string parsed = parsedEvents(text);
  // With "a: 1" and "a: 2" the reader yields both pairs while Parse fails. Any other error from
  // Parse falls through to the comparison and fails the test.
  if (parsed.starts_with("error: ") && parsed.find("duplicate key") != std::string::npos) return;
  EXPECT_EQ(subset, parsed) << "text:\n" << text;
}

// Each row pins one rule of the subset, often beside a near twin on the other side of the border.
// In "odd dedent" the key at column 2 closes the mapping at 4 but does not match the one at 0, so
// the reader declines.
TEST(BlockReader, HandWrittenVariants) {
  struct Case {
    std::string_view name;
    std::string_view text;
    // True demands the same events as Parse; false demands a decline, whether or not Parse accepts
    // the text.
    bool taken;
  };
  // Some rows split a literal after a hex escape, because a following "a" or "c" would otherwise
  // be read as another hex digit.
  const Case kCases[] = {
      {"empty", "", true},
      {"blank and comment lines", "\n  \n# note\n   # indented note\n", true},
      {"root flow mapping", "{}\n", true},
      {"root flow mapping and a comment", "{}\n# end\n", true},
      {"plain values", "a: b\nc: d e f\n", true},
      {"no final line break", "a: b", true},
      {"key without value at the end", "a:", true},
      {"empty values", "a:\nb:\n", true},
      {"several spaces after the colon", "a:    b\n", true},
      {"nested mapping and sequence",
       "p:\n    x: 1\n    l:\n        - a\n        - b\n    m: {}\n    e: []\nq: ~\n", true},
      {"mapping on a dash line", "l:\n    - id: a\n      text: b\n    - id: c\n", true},
      {"mapping on a dash line after extra spaces", "l:\n    -   id: a\n        text: b\n", true},
      {"quoted scalars", "a: 'it''s'\nb: \"q\\\"\\n\\t\\\\\"\nc: \"\"\nd: ''\n", true},
      {"escapes", "a: \"\\0\\a\\b\\v\\f\\r\\e\\ \\N\\_\\L\\P\\x41\\u00e9\\U0001F600\"\n", true},
      {"quoted keys", "\"a b\": 1\n'c: d': 2\n\"\\u00e9\": 3\n", true},
      {"quoted key on a dash line", "l:\n    - \"k\": v\n      'j': w\n", true},
      {"colons and hashes inside plain", "a: b:c\nd: e#f\nurl: http://x/y#z\n", true},
      {"plain from dash question and colon", "a: -1\nb: ?x\nc: :y\n-k: v\n", true},
      {"literal strip", "a: |-\n    one\n    two\nb: x\n", true},
      {"literal clip", "a: |\n    one\n\n    two\n\n\nb: x\n", true},
      {"literal clip at the end without break", "a: |\n  one", true},
      {"literal with indicator", "a: |4-\n      lead\n    x\n", true},
      {"literal indicator before chomping", "a: |-2\n    lead\n  x\n", true},
      {"literal with empty and blank lines", "a: |-\n    one\n\n  \n        deeper\n    \t tab\n", true},
      {"literal with more spaces on a blank line", "a: |-\n    one\n       \n    two\n", true},
      {"literal holding comment-like lines", "a: |-\n    # not a comment\n    x\n# a comment\nb: y\n", true},
      {"sequence on a dash line", "l:\n    - - a\n      - b\n    - c\n", true},
      {"literal in a sequence", "l:\n    - |-\n      one\n      two\n    - x\n", true},
      {"literal with explicit indentation and leading empty line", "a: |2-\n\n  x\n", true},
      {"literal ending in blank lines at the end", "a: |\n    x\n\n", true},
      {"keep chomping", "a: |+\n    b\n\n\nc: d\n", true},
      {"keep chomping at the end", "a: |+\n    b\n  \n\n", true},
      {"keep chomping with indicator", "l:\n    - |2+\n        x\n\n    - y\n", true},
      {"tabs inside plain", "a\tb: b\t\tc d\n", true},
      {"unicode", "Zürich: 日本 😀\n", true},
      {"brackets inside plain", "a: x[1]{2},3\n", true},
      {"key with inner spaces", "a key: a value\n", true},
      {"comment between entries", "a:\n    # note\n    b: c\n# note\nd: e\n", true},
      {"deep dedent", "a:\n    b:\n        c:\n            - d\ne: f\n", true},
      {"key colon colon", "a:: b\n", true},
      {"null spellings", "a: ~\nb: null\nc: Null\nd: NULL\ne:\n", true},

      {"root sequence", "- a\n", false},
      {"root scalar", "a\n", false},
      {"indented root", "  a: b\n", false},
      {"tag", "a: !!str b\n", false},
      {"anchor and alias", "a: &x b\nc: *x\n", false},
      {"document start", "---\na: b\n", false},
      {"document end", "a: b\n...\n", false},
      {"directive", "%YAML 1.1\n---\na: b\n", false},
      {"flow mapping with entries", "a: {b: c}\n", false},
      {"flow sequence with entries", "a: [b]\n", false},
      {"folded block", "a: >\n    b\n", false},
      {"keep chomping of breaks only", "a: |+\n\nb: c\n", false},
      {"header with a comment", "a: |- # c\n    b\n", false},
      {"multi-line plain", "a: b\n    c\n", false},
      {"multi-line plain after key", "a:\n    b\n", false},
      {"multi-line double quoted", "a: \"b\n    c\"\n", false},
      {"multi-line single quoted", "a: 'b\n    c'\n", false},
      {"trailing comment", "a: b # c\n", false},
      {"trailing blanks", "a: b \n", false},
      {"trailing blanks after the colon", "a: \n", false},
      {"tab indentation", "a:\n\tb: c\n", false},
      {"tab before a comment", "a: b\t# c\n", false},
      {"tab at the end", "a: b\t\n", false},
      {"tab before the colon", "a\t: b\n", false},
      {"tab after colon", "a:\tb\n", false},
      {"carriage return", "a: b\r\n", false},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "a: b\n",
       false},
      {"line separator",
       "a: b\xE2\x80\xA8"
       "c\n",
       false},
      {"invalid UTF-8", "a: \xC3\n", false},
      {"control character", "a: \x01\n", false},
      {"sequence without indentation", "a:\n- b\n", false},
      {"explicit key", "? a\n: b\n", false},
      {"odd dedent", "a:\n    b: c\n  d: e\n", false},
      {"deeper line after a value", "a: b\n    c: d\n", false},
      {"mapping value inside plain", "a: b: c\n", false},
      {"plain ending in a colon", "a: b:\n", false},
      {"unknown escape", "a: \"\\q\"\n", false},
      {"surrogate escape", "a: \"\\ud800\"\n", false},
      {"short hex escape", "a: \"\\x4\"\n", false},
      {"escaped line break", "a: \"b\\\n c\"\n", false},
      {"dash without item", "l:\n    -\n    - a\n", false},
      {"dash and blank at the end", "l:\n    - ", false},
      {"dash and blank before a line break", "l:\n    - \n", false},
      {"dash line ending in a dash", "l:\n    - -\n", false},
      {"empty literal", "a: |\nb: c\n", false},
      {"literal with leading empty line and no indicator", "a: |\n\n    b\n", false},
      {"text after closing quote", "a: 'b' c\n", false},
      {"quoted key without blank after colon", "'a':b\n", false},
  };
  for (const Case& c : kCases) {
    // All rows share the same two checks, so the name is what tells a failing row apart.
    SCOPED_TRACE(c.name);
    const std::string subset = subsetEvents(c.text);
    if (!c.taken) {
      EXPECT_EQ(subset, "declined") << parsedEvents(c.text);
      continue;
    }
    EXPECT_EQ(subset, parsedEvents(c.text)) << c.text;
  }
  // Near libyaml's limit for a simple key.
  EXPECT_EQ(subsetEvents(std::string(1001, 'k') + ": v\n"), "declined");
  // The longest key taken: the distance to the colon is exactly kMaxKey, and the check declines
  // only above it.
  const std::string key(1000, 'k');
  EXPECT_EQ(subsetEvents(key + ": v\n"), "{P(" + key + ")P(v)}");
}

TEST(BlockReader, ScalarViewsStayValidAcrossKeyAndValue) {
  // A decoded key and a decoded value share the reader's buffer; each must
  // be read before the next event.
  BlockReader reader("\"k\\n\": \"v\\t\"\n");
  // The escapes force both scalars through decoding instead of being plain slices of the input.
  ASSERT_EQ(reader.Next().kind, EventKind::MappingStart);
  EXPECT_EQ(reader.Next().value, "k\n");
  EXPECT_EQ(reader.Next().value, "v\t");
  EXPECT_EQ(reader.Next().kind, EventKind::End);
  EXPECT_EQ(reader.Next().kind, EventKind::StreamEnd);
  // A finished reader stays in Done and repeats the event.
  EXPECT_EQ(reader.Next().kind, EventKind::StreamEnd);
}

// Builds random documents by mutual recursion of mapping and value. The output of mt19937 is fixed
// by the standard, so a seed gives the same documents on every run.
class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  // May be empty, so empty keys and values occur too.
  std::string text() { return AwkwardText(random_); }

  // A random document: a root mapping of nested values, written by Emitter.
  std::string document() {
    std::string out;
    Emitter emitter(out);
    // The root is always a mapping, since the reader declines any other root that has content.
    mapping(emitter, 0);
    return out;
  }

 private:
  void mapping(Emitter& emitter, int depth) {
    emitter.BeginMapping();
    std::vector<std::string> keys;
    for (int i = static_cast<int>(random_() % 4); i > 0; --i) {
      std::string key = text();
      // Parse rejects duplicate keys, so a repeat within this mapping is skipped before anything
      // is emitted. The mapping may thus have fewer entries than the number drawn, which is 0 to
      // 3.
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
      keys.push_back(key);
      emitter.Key(key);
      value(emitter, depth + 1);
    }
    emitter.EndMapping();
  }

  void value(Emitter& emitter, int depth) {
    // Beyond depth 4 only cases 0 to 4 can be drawn, all scalars, which bounds the recursion.
    // Cases 3 and 4 share a branch to make text twice as likely.
    switch (random_() % (depth > 4 ? 5 : 7)) {
      case 0:
        return emitter.Null();
      case 1:
        return emitter.Boolean(random_() % 2 == 0);
      case 2:
        // Shifts 0..4294967295 to -2147483648..2147483647. The cast comes first, since the
        // subtraction could wrap in unsigned arithmetic.
        return emitter.Integer(static_cast<std::int64_t>(random_()) - (1LL << 31));
      case 3:
      case 4:
        return emitter.Text(text());
      case 5:
        emitter.BeginSequence();
        for (int i = static_cast<int>(random_() % 4); i > 0; --i) value(emitter, depth + 1);
        return emitter.EndSequence();
      default:
        return mapping(emitter, depth);
    }
  }

  // Shared by all draws, so one more or one fewer changes every later document.
  std::mt19937 random_;
};

// Whatever the emitter writes, the reader takes (long keys aside, which
// the emitter writes as explicit keys) and reads as Parse does.
TEST(BlockReader, ReadsWhatTheEmitterWritesAsParseDoes) {
  // Keys join at most four short pieces and stay far below kMaxKey, so no document here needs an
  // explicit key.
  Generator generator(3);
  for (int round = 0; round < 1500; ++round) {
    const std::string text = generator.document();
    ASSERT_NE(subsetEvents(text), "declined") << text;
    ASSERT_EQ(subsetEvents(text), parsedEvents(text)) << text;
  }
}

// Small edits to emitted documents give texts that are almost in the subset, where a wrong
// acceptance is likeliest. Declining passes here; the tests above are the ones that demand
// acceptance.
TEST(BlockReader, DamagedTextsDeclineOrAgree) {
  Generator generator(17);
  // A separate engine, so a change to the edits leaves the generated documents as they were.
  std::mt19937 random(9);
  // Mostly characters with a meaning in YAML, plus NUL and 0xFF, which no valid UTF-8 contains.
  const char kBytes[] = {':', '-', ' ', '\n', '\t', '\'', '"', '&', '*', '!', '|',  '>',
                         '[', ']', '{', '}',  '#',  '\\', '?', '%', '2', 'a', '\0', '\xFF'};
  for (int round = 0; round < 4000; ++round) {
    std::string text = generator.document();
    if (text.size() < 2) continue;
    // Counts down through 0, so a draw of 2 makes three edits and a draw of 0 makes one. An erase
    // can empty the text, and the modulo below would then divide by zero.
    for (int edit = static_cast<int>(random() % 3); edit >= 0 && !text.empty(); --edit) {
      const std::size_t at = random() % text.size();
      switch (random() % 4) {
        case 0:
          text[at] = kBytes[random() % std::size(kBytes)];
          break;
        case 1:
          // An erase that runs past the end stops there. It may also cut a multi-byte character in
          // half.
          text.erase(at, 1 + random() % 6);
          break;
        case 2:
          text.insert(at, 1, kBytes[random() % std::size(kBytes)]);
          break;
        default:
          // Repeats up to 12 bytes in place, which can double a key, a dash or some indentation:
          // "ab" copied whole at 0 becomes "abab".
          text.insert(at, text.substr(at, 1 + random() % 12));
          break;
      }
    }
    expectAgreesOrDeclines(text);
    // The check inside the helper does not stop this loop, so it ends here after the first bad
    // text.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace zarn::yaml

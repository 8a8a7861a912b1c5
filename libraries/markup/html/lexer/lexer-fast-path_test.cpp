// The fast path must give the same tokens as the state machine alone: runs
// thousands of generated inputs through both, with character tokens merged
// per kind (where a run is cut is not significant, whether it is U+0000 is).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/markup/html/lexer/lexer-impl.h"

namespace zarn::html {
namespace {

RunClass classOfRun(std::string_view data) {
  return data.empty() ? RunClass::Text : ClassOfByte(static_cast<unsigned char>(data[0]));
}

// The token stream as text; a character token that mixes U+0000 with
// other characters shows as "MIXED", an empty one as "EMPTY".
std::string lexAll(std::string_view input, LexerState state, bool fastPath) {
  Lexer::Impl lexer(input);
  lexer.fastPath_ = fastPath;
  switch (state) {
    case LexerState::Data:
      lexer.state_ = State::Data;
      break;
    case LexerState::RcData:
      lexer.state_ = State::RcData;
      break;
    case LexerState::RawText:
      lexer.state_ = State::RawText;
      break;
    case LexerState::ScriptData:
      lexer.state_ = State::ScriptData;
      break;
    case LexerState::PlainText:
      lexer.state_ = State::PlainText;
      break;
    case LexerState::CdataSection:
      lexer.state_ = State::CdataSection;
      break;
  }
  lexer.lastStartTag_ = "script";
  std::string out;
  std::string run;
  RunClass runClass = RunClass::Text;
  auto endRun = [&] {
    if (run.empty()) return;
    out += "C(" + run + ")";
    run.clear();
  };
  for (;;) {
    const HtmlToken& token = lexer.next();
    if (token.type == TokenType::Character) {
      if (token.data.empty()) return out + "EMPTY";
      const RunClass tokenClass = classOfRun(token.data);
      for (const char c : token.data) {
        if (ClassOfByte(static_cast<unsigned char>(c)) != tokenClass)
          return out + "MIXED(" + token.data + ")";
      }
      if (!run.empty() && tokenClass != runClass) endRun();
      runClass = tokenClass;
      run += token.data;
      continue;
    }
    endRun();
    switch (token.type) {
      case TokenType::EndOfFile:
        return out;
      case TokenType::StartTag:
      case TokenType::EndTag:
        out += token.type == TokenType::StartTag ? "S(" : "E(";
        out += token.name;
        for (const auto& attribute : token.Attributes()) out += " " + attribute.name + "=" + attribute.value;
        out += token.selfClosing ? "/)" : ")";
        break;
      case TokenType::Comment:
        out += "M(" + token.data + ")";
        break;
      case TokenType::Doctype:
        out += "D(" + token.name + (token.forceQuirks ? " quirks)" : ")");
        break;
      case TokenType::Character:
        break;
    }
  }
}

TEST(LexerFastPathTest, SameTokensAsTheStateMachine) {
  // Pieces that meet every branch of the fast path and its fall-backs.
  const std::vector<std::string_view> pieces = {
      "<",
      ">",
      "/",
      "=",
      "\"",
      "'",
      "`",
      "!",
      "-",
      "?",
      " ",
      "\t",
      "\n",
      "\f",
      "\r",
      "\r\n",
      std::string_view("\0", 1),
      "a",
      "B",
      "x1",
      "div",
      "SCRIPT",
      "script",
      "title",
      "&",
      "&amp;",
      "&amp",
      "&notit;",
      "&notin;",
      "&Tab;",
      "&#",
      "&#x",
      "&#13;",
      "&#0;",
      "&#x41;",
      "&#9",
      "&copy=",
      "&lt",
      ";",
      "#",
      "\xC3\xA9",
      "\xE2\x82\xAC",
      "\xF0\x9F\x98\x80",
      "\xC3",
      "\xE2\x82",
      "\xFF",
      "\xED\xA0\x80",
      "<!--",
      "-->",
      "<![CDATA[",
      "]]>",
      "<?",
      "</",
      "<a href=",
      "<p class=\"x\"",
      " id=y",
      "/>",
      "<br/>",
      "</p>",
      "<!DOCTYPE html>",
      // Long enough for the scans that look at sixteen bytes at a time.
      "a long run of plain text, ",
      "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 caf\xC3\xA9 and more text",
      "<p title=\"a quoted value of some length\">",
  };
  const LexerState states[] = {LexerState::Data,     LexerState::Data,    LexerState::Data,
                               LexerState::RcData,   LexerState::RawText, LexerState::ScriptData,
                               LexerState::PlainText};
  std::mt19937 random(20240611);
  for (int round = 0; round < 10000; ++round) {
    std::string input;
    const int count = 1 + static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) input += pieces[random() % pieces.size()];
    const LexerState state = states[random() % std::size(states)];
    const std::string fast = lexAll(input, state, true);
    const std::string reference = lexAll(input, state, false);
    ASSERT_EQ(fast, reference) << "round " << round << " state " << static_cast<int>(state) << " input "
                               << ::testing::PrintToString(input);
  }
}

}  // namespace
}  // namespace zarn::html

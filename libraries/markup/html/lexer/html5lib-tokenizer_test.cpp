// Runs the html5lib tokenizer vectors (tests/html5lib-tests/tokenizer
// beside the project root) through the lexer. Parse errors are not compared;
// adjacent character tokens are merged on both sides. Vectors whose input
// cannot be given as UTF-8 are listed in testdata/tokenizer-skip.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "libraries/markup/html/lexer/lexer.h"

namespace zarn::html {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const fs::path kVectorDirectory =
    fs::path(ZARN_SOURCE_DIR) / "tests" / "html5lib-tests" / "tokenizer";

// Files without a "tests" list: xmlViolation.test describes an XML-coercing
// tokenizer, which HTML parsing does not do.
const std::set<std::string> kFilesWithoutVectors = {"xmlViolation.test"};

// Binary mode keeps CR bytes as they are. A file that cannot be opened reads as an empty string,
// so a missing skip list acts like an empty one.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Key of a skip-list row and of a vector: "file | description".
std::string vectorKey(const std::string& file, const std::string& description) {
  return file + " | " + description;
}

// Rows "file | description | reason"; '#' lines are comments.
std::map<std::string, std::string> readSkipList() {
  std::map<std::string, std::string> rows;
  std::istringstream in(readFile("testdata/tokenizer-skip.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Splitting at the last separator lets a description contain " | " itself, but not the reason.
    // "a.test | x | y | why" gives the key "a.test | x | y".
    const auto last = line.rfind(" | ");
    // A line without a separator is ignored. A row lacking only its reason is stored under the
    // bare file name, which matches no vector and is reported at the end of the test.
    if (last == std::string::npos) continue;
    rows[line.substr(0, last)] = line.substr(last + 3);
  }
  return rows;
}

// Kept apart from the lexer's EncodeUtf8, so a mistake there cannot slip into the expected text as
// well. The caller passes no surrogates.
void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Undoes the extra "\uXXXX" escaping of doubleEscaped vectors; nothing when
// the text holds a lone surrogate, which UTF-8 cannot carry.
std::optional<std::string> unescape(const std::string& text) {
  std::string out;
  auto hexAt = [&](std::size_t i) -> std::optional<std::uint32_t> {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(text.substr(i + 2, 4), nullptr, 16));
  };
  // The header has no increment because the step varies: 1 byte for plain text, 6 for an escape,
  // 12 for a surrogate pair.
  for (std::size_t i = 0; i < text.size();) {
    const auto unit = hexAt(i);
    if (!unit) {
      out.push_back(text[i++]);
      continue;
    }
    // Moves on before the surrogate checks, so that `i` is where the low half must begin.
    i += 6;
    std::uint32_t c = *unit;
    if (c >= 0xD800 && c <= 0xDBFF) {
      const auto low = hexAt(i);
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
      // For example, D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (*low - 0xDC00);
      i += 6;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
    appendUtf8(out, c);
  }
  return out;
}

// Applies `unescape` to every string of an expected token list.
std::optional<json> unescapeAll(const json& value) {
  // Recurses through arrays and objects, and a single string that cannot be converted fails the
  // whole list. Numbers, booleans and null pass through unchanged.
  if (value.is_string()) {
    auto text = unescape(value.get<std::string>());
    if (!text) return std::nullopt;
    return json(*text);
  }
  if (value.is_array() || value.is_object()) {
    json out = value.is_array() ? json::array() : json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      auto item = unescapeAll(it.value());
      if (!item) return std::nullopt;
      if (value.is_array()) {
        out.push_back(*item);
      } else {
        // Keys are unescaped too, since attribute names are the keys of a start tag's attribute
        // object.
        auto key = unescape(it.key());
        if (!key) return std::nullopt;
        out[*key] = *item;
      }
    }
    return out;
  }
  return value;
}

// Merges adjacent character tokens and drops a false self-closing flag.
json normalize(const json& tokens) {
  // Both sides go through this, because where the lexer cuts a character run is not significant.
  // ["Character","a"] and ["Character","b"] in a row become ["Character","ab"].
  json out = json::array();
  for (const auto& token : tokens) {
    if (token[0] == "Character" && !out.empty() && out.back()[0] == "Character") {
      out.back()[1] = out.back()[1].get<std::string>() + token[1].get<std::string>();
      continue;
    }
    json copy = token;
    // `tokenize` adds a fourth element only for self-closing tags, so an explicit false must go
    // for the two forms to compare equal. The size check comes first because most tags may have no
    // such element.
    if (copy[0] == "StartTag" && copy.size() == 4 && copy[3] == false) copy.erase(3);
    out.push_back(copy);
  }
  return out;
}

// An unknown name gives nothing, which the test reports as a failure instead of silently passing
// over the vector.
std::optional<LexerState> stateNamed(const std::string& name) {
  static const std::map<std::string, LexerState> kStates = {
      {"Data state", LexerState::Data},
      {"PLAINTEXT state", LexerState::PlainText},
      {"RCDATA state", LexerState::RcData},
      {"RAWTEXT state", LexerState::RawText},
      {"Script data state", LexerState::ScriptData},
      {"CDATA section state", LexerState::CdataSection},
  };
  const auto it = kStates.find(name);
  if (it == kStates.end()) return std::nullopt;
  return it->second;
}

// Turns the lexer's output into the JSON form of the vectors. The buffer is declared before the
// lexer, so it outlives the view the lexer was given.
json tokenize(const std::string& input, LexerState state, const std::string& lastStartTag) {
  // An exact-size heap copy, so the address sanitizer sees any read past
  // the end.
  auto buffer = std::make_unique<char[]>(input.size());
  std::copy(input.begin(), input.end(), buffer.get());
  Lexer lexer(std::string_view(buffer.get(), input.size()));
  lexer.SetState(state);
  // In RCDATA, RAWTEXT and script data, an end tag counts only if it matches the last start tag,
  // so a vector beginning in such a state has to supply that name.
  if (!lastStartTag.empty()) lexer.SetLastStartTag(lastStartTag);
  json out = json::array();
  // Bounds the number of tokens so that a lexer making no progress cannot hang the test: 16 calls
  // for empty input, 56 for 10 bytes.
  for (std::size_t guard = 0; guard < 4 * input.size() + 16; ++guard) {
    const HtmlToken& token = lexer.Next();
    switch (token.type) {
      case TokenType::EndOfFile:
        return normalize(out);
      case TokenType::Character:
        // `out` is an array, so the two-element list is appended as a nested array, not taken as a
        // key and value.
        out.push_back({"Character", token.data});
        break;
      case TokenType::Comment:
        out.push_back({"Comment", token.data});
        break;
      case TokenType::EndTag:
        out.push_back({"EndTag", token.name});
        break;
      case TokenType::StartTag: {
        json attributes = json::object();
        // A JSON object compares by key, so attribute order does not affect the result.
        for (const auto& attribute : token.Attributes()) attributes[attribute.name] = attribute.value;
        json tag = {"StartTag", token.name, attributes};
        if (token.selfClosing) tag.push_back(true);
        out.push_back(tag);
        break;
      }
      case TokenType::Doctype:
        // Null marks an absent part, as distinct from an empty string. The last element is the
        // vectors' correctness flag, the inverse of forceQuirks.
        out.push_back({"DOCTYPE", token.hasName ? json(token.name) : json(nullptr),
                       token.hasPublicId ? json(token.publicId) : json(nullptr),
                       token.hasSystemId ? json(token.systemId) : json(nullptr), !token.forceQuirks});
        break;
    }
  }
  // Reached when the budget runs out before the end of input; the extra token makes the comparison
  // fail with a visible cause.
  out.push_back({"error", "no end of file"});
  return out;
}

std::vector<std::string> vectorFiles() {
  std::vector<std::string> files;
  std::error_code error;
  // With the error code overload an unreadable directory yields an empty list instead of an
  // exception, and the test then stops on its check for files.
  for (const auto& entry : fs::directory_iterator(kVectorDirectory, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".test" && !kFilesWithoutVectors.contains(name)) files.push_back(name);
  }
  // Directory order is unspecified; sorting keeps the order of runs and failures stable.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Html5libTokenizerTest, AllVectorsPass) {
  if (!fs::is_directory(kVectorDirectory)) {
    GTEST_SKIP() << "html5lib vectors not found at " << kVectorDirectory;
  }
  const auto skipList = readSkipList();
  // Collects the skip-list rows that matched, so that stale rows can be reported after the loop.
  std::set<std::string> skipped;
  std::size_t run = 0;
  const auto files = vectorFiles();
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const json document = json::parse(readFile(kVectorDirectory / file));
    ASSERT_TRUE(document.contains("tests")) << file;
    std::size_t index = 0;
    for (const auto& vector : document["tests"]) {
      const std::string description = vector["description"].get<std::string>();
      // The index advances before the skip check, so the number is the vector's zero-based
      // position in its file even when earlier ones were skipped.
      const std::string where = file + " #" + std::to_string(index++) + " " + description;
      const std::string key = vectorKey(file, description);
      if (skipList.contains(key)) {
        skipped.insert(key);
        continue;
      }
      const bool doubleEscaped = vector.value("doubleEscaped", false);
      std::optional<std::string> input = vector["input"].get<std::string>();
      std::optional<json> expected = vector["output"];
      // Other vectors are left alone, since a literal backslash and 'u' in them is real input.
      if (doubleEscaped) {
        input = unescape(*input);
        expected = unescapeAll(*expected);
      }
      if (!input || !expected) {
        ADD_FAILURE() << where << ": not expressible in UTF-8 but missing from the skip list";
        continue;
      }
      const std::string lastStartTag = vector.value("lastStartTag", "");
      std::vector<std::string> states = {"Data state"};
      // A vector with several initial states runs once in each of them, with the same expected
      // tokens.
      if (vector.contains("initialStates")) states = vector["initialStates"].get<std::vector<std::string>>();
      for (const auto& stateName : states) {
        const auto state = stateNamed(stateName);
        if (!state) {
          ADD_FAILURE() << where << ": unknown initial state " << stateName;
          continue;
        }
        ++run;
        const json actual = tokenize(*input, *state, lastStartTag);
        // `tokenize` has already normalized its result, so only the expected side needs it here.
        const json wanted = normalize(*expected);
        EXPECT_EQ(actual, wanted) << where << " [" << stateName << "]\ninput: " << json(*input).dump()
                                  << "\nactual: " << actual.dump() << "\nwanted: " << wanted.dump();
      }
    }
  }
  for (const auto& [key, reason] : skipList) {
    EXPECT_TRUE(skipped.contains(key)) << "skip-list row matches no vector: " << key;
  }
  // Counts runs per state, not vectors, and keeps the test from passing when few or no vectors
  // were actually run.
  EXPECT_GT(run, 6000u);
}

}  // namespace
}  // namespace zarn::html

// Runs the html5lib tree-construction vectors
// (tests/html5lib-tests/tree-construction/*.dat) that hold with
// scripting disabled: every unmarked and every #script-off case, documents
// and fragments. Cases listed in testdata/tree-construction-skip.txt (as
// "file.dat:N reason", N counting from 1 within the file) are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/parser/tree-dump.h"

namespace zarn::html {
namespace {

namespace fs = std::filesystem;

// Checks the parser by comparing the dumped tree of each selected vector with the text its file
// expects. readCases splits a .dat file into TreeCase records, parseCase parses one as a document
// or fragment and dumps it, and the test compares the two strings. Skipped ids are recorded as
// they are met, so that an entry matching nothing is reported at the end. The vectors are read
// from the source tree at run time.
const fs::path kVectorDirectory =
    fs::path(ZARN_SOURCE_DIR) / "tests" / "html5lib-tests" / "tree-construction";

struct TreeCase {
  std::string id;  // file.dat:N
  std::string data;
  std::string fragmentContext;  // empty: a whole document
  bool isFragment = false;
  bool scriptOn = false;
  std::string expected;
};

// Binary mode keeps carriage returns and other control bytes as they stand, since they can be part
// of the input under test.
std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A trailing newline yields a final empty line: "a\n" gives "a" and "". readCases relies on this
// to end the last case of a file.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Joins the half-open range from..to without a newline after the last line; an empty range gives
// an empty string.
std::string joinLines(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += '\n';
    out += lines[i];
  }
  return out;
}

std::vector<TreeCase> readCases(const fs::path& path) {
  const std::vector<std::string> lines = splitLines(readBytes(path));
  std::vector<TreeCase> cases;
  std::size_t i = 0;
  while (i < lines.size()) {
    if (lines[i] != "#data") {
      ++i;
      continue;
    }
    TreeCase test;
    // Cases are numbered as they are read, script-on ones included, so filtering must happen later
    // or the skip list ids would shift.
    test.id = path.filename().string() + ":" + std::to_string(cases.size() + 1);
    std::size_t start = ++i;
    while (i < lines.size() && lines[i] != "#errors") ++i;
    test.data = joinLines(lines, start, i);
    // Reads the sections between the input and the tree. Error lines match neither marker and are
    // passed over.
    while (i < lines.size() && lines[i] != "#document") {
      if (lines[i] == "#document-fragment" && i + 1 < lines.size()) {
        test.isFragment = true;
        test.fragmentContext = lines[i + 1];
      } else if (lines[i] == "#script-on") {
        test.scriptOn = true;
      }
      ++i;
    }
    start = ++i;
    while (i < lines.size() && !(lines[i].empty() && (i + 1 >= lines.size() || lines[i + 1] == "#data"))) ++i;
    test.expected = joinLines(lines, start, i);
    // Puts back the newline that joinLines leaves off the last line.
    if (!test.expected.empty()) test.expected += '\n';
    cases.push_back(std::move(test));
  }
  return cases;
}

// Maps each case id to its reason. A missing file gives an empty map, so no case is skipped.
std::map<std::string, std::string> readSkipList() {
  std::map<std::string, std::string> skips;
  std::ifstream in(fs::path(ZARN_SOURCE_DIR) /
                   "libraries/markup/html/parser/testdata/tree-construction-skip.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find(' ');
    // Without a space, find returns npos and substr takes the whole line as the id.
    skips[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return skips;
}

// The tree of one case in the dump format.
std::string parseCase(const TreeCase& test) {
  if (!test.isFragment) {
    std::unique_ptr<Document> document = ParseDocument(test.data);
    return DumpTree(*document->root());
  }
  Document contextDocument;
  Namespace ns = Namespace::Html;
  std::string name = test.fragmentContext;
  // The context line may carry a namespace prefix: "svg foreignObject" gives the SVG namespace and
  // the name "foreignObject".
  if (name.starts_with("svg ")) {
    ns = Namespace::Svg;
    name = name.substr(4);
  } else if (name.starts_with("math ")) {
    ns = Namespace::MathMl;
    name = name.substr(5);
  }
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The tag is looked up in lower case, while the element keeps the case of the vector.
  HtmlNode* context = contextDocument.CreateElement(name, LookupTag(lower), ns);
  Document into;
  std::vector<HtmlNode*> nodes = ParseFragment(test.data, *context, into);
  // Gathers the fragment's top-level nodes under one parent, so that DumpTree can print them in a
  // single call.
  HtmlNode* holder = into.CreateNode(NodeKind::Document, {});
  for (HtmlNode* node : nodes) holder->AppendChild(node);
  return DumpTree(*holder);
}

// Mismatches are reported without stopping, so one run shows all failing cases.
TEST(Html5libTreeConstruction, AllScriptingDisabledCasesMatch) {
  ASSERT_TRUE(fs::is_directory(kVectorDirectory)) << kVectorDirectory;
  const std::map<std::string, std::string> skips = readSkipList();
  std::set<std::string> usedSkips;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kVectorDirectory)) {
    if (entry.path().extension() == ".dat") files.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes the reports repeatable.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  int passed = 0;
  int failed = 0;
  for (const fs::path& file : files) {
    for (const TreeCase& test : readCases(file)) {
      // Tested before the skip list, so an entry naming a script-on case stays unused and fails
      // the check below.
      if (test.scriptOn) continue;
      if (skips.contains(test.id)) {
        usedSkips.insert(test.id);
        continue;
      }
      const std::string actual = parseCase(test);
      if (actual == test.expected) {
        ++passed;
      } else {
        ++failed;
        ADD_FAILURE() << test.id << (test.isFragment ? " (fragment in " + test.fragmentContext + ")" : "")
                      << "\n#data\n"
                      << test.data << "\n#expected\n"
                      << test.expected << "#actual\n"
                      << actual;
      }
    }
  }
  // Makes stale entries fail, for example when updated vectors renumber the cases.
  for (const auto& [id, reason] : skips) {
    EXPECT_TRUE(usedSkips.contains(id)) << "skip entry matches no case: " << id;
  }
  std::cout << passed << " tree-construction cases passed, " << failed << " failed, " << usedSkips.size()
            << " skipped\n";
}

}  // namespace
}  // namespace zarn::html

// The differential test's view of our parser.
//
//   zarn-dump OUTDIR FILE...
//     writes the tree of each FILE in the DumpTree format to OUTDIR/NAME.tree
//     (NAME: the file's name).
//   zarn-dump --neutralize REGEX FILE
//     writes FILE to standard output with those matches of REGEX (ECMAScript,
//     any case) replaced by the end tag of no element, </zarn-none>, where that
//     leaves our tree as it is: the tokens that our parser ignores there. (An
//     ignored token still ends a run of text, which matters in tables; the
//     stand-in does the same, so it is replaced rather than removed.) A known
//     divergence is a kind of token that the reference parser gives an effect
//     where ours, following the standard, ignores it; with those tokens
//     neutralized both parsers must agree.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>

#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/parser/tree-dump.h"

namespace {

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string treeOf(const std::string& html) {
  std::unique_ptr<zarn::html::Document> document = zarn::html::ParseDocument(html);
  return zarn::html::DumpTree(*document->root());
}

constexpr std::string_view kStandIn = "</zarn-none>";

int neutralize(const char* pattern, const char* path) {
  std::regex expression;
  try {
    expression = std::regex(pattern, std::regex::ECMAScript | std::regex::icase);
  } catch (const std::regex_error& error) {
    std::cerr << "invalid pattern " << pattern << ": " << error.what() << "\n";
    return 2;
  }
  std::string current = readFile(path);
  const std::string tree = treeOf(current);
  std::size_t from = 0;
  std::smatch match;
  while (from <= current.size() && std::regex_search(current.cbegin() + static_cast<std::ptrdiff_t>(from),
                                                     current.cend(), match, expression)) {
    const std::size_t at = from + static_cast<std::size_t>(match.position(0));
    const std::size_t length = static_cast<std::size_t>(match.length(0));
    if (length == 0) {
      from = at + 1;
      continue;
    }
    std::string candidate = current.substr(0, at);
    candidate += kStandIn;
    candidate += std::string_view(current).substr(at + length);
    if (match.str(0) != kStandIn && treeOf(candidate) == tree) {
      current = std::move(candidate);
      from = at + kStandIn.size();
    } else {
      from = at + length;
    }
  }
  std::cout << current;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--neutralize") return neutralize(argv[2], argv[3]);
  if (argc < 2) {
    std::cerr << "usage: zarn-dump OUTDIR FILE... | zarn-dump --neutralize REGEX FILE\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path name = std::filesystem::path(argv[i]).filename();
    std::ofstream(out / (name.string() + ".tree"), std::ios::binary) << treeOf(readFile(argv[i]));
  }
  return 0;
}

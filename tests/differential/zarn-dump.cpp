// Prints the tree of each file named on the command line in the DumpTree
// format: one block per file, each ending with a line "#end".
#include <fstream>
#include <iostream>
#include <sstream>

#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/parser/tree-dump.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::unique_ptr<zarn::html::Document> document = zarn::html::ParseDocument(text.str());
    std::cout << zarn::html::DumpTree(*document->root()) << "#end\n";
  }
  return 0;
}

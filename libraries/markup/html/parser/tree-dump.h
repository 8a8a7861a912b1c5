// A text picture of a node tree in the html5lib test format, one node a
// line: "| " and two spaces per level, elements as <name> (<svg name>,
// <math name> outside HTML) with their attributes sorted below them, texts
// in double quotes, comments as <!-- text -->, doctypes with their
// identifiers, and template contents under a "content" line. Used by the
// conformance tests and the differential test against another parser.
#pragma once

#include <string>

#include "libraries/markup/html/node/node.h"

namespace zarn::html {

// The children of `root` (a document or any node) and their subtrees;
// every line ends with a newline.
std::string DumpTree(const HtmlNode& root);

}  // namespace zarn::html

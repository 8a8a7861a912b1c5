// The parser's entry points: whole documents and fragments.
#include "libraries/markup/html/parser/parser.h"

#include "libraries/markup/html/lexer/lexer.h"
#include "libraries/markup/html/parser/tree-builder.h"

namespace zarn::html {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

DocumentMode documentMode(QuirksMode mode) {
  switch (mode) {
    case QuirksMode::NoQuirks:
      return DocumentMode::NoQuirks;
    case QuirksMode::LimitedQuirks:
      return DocumentMode::LimitedQuirks;
    case QuirksMode::Quirks:
      return DocumentMode::Quirks;
  }
  return DocumentMode::NoQuirks;
}

}  // namespace

std::unique_ptr<Document> ParseDocument(std::string_view html) {
  // Decoding drops a leading UTF-8 byte order mark before tokenising: read
  // as text it would open the body and move the head's elements into it.
  if (html.starts_with(kUtf8ByteOrderMark)) html.remove_prefix(kUtf8ByteOrderMark.size());
  auto document = std::make_unique<Document>();
  Lexer lexer(html);
  TreeBuilder builder(*document, lexer, document->root());
  builder.Run();
  document->SetMode(documentMode(builder.quirksMode()));
  return document;
}

std::vector<HtmlNode*> ParseFragment(std::string_view html, const HtmlNode& context, Document& into) {
  HtmlNode* documentNode = into.CreateNode(NodeKind::Document, {});
  HtmlNode* root = into.CreateElement("html", Tag::Html, Namespace::Html);
  documentNode->AppendChild(root);
  Lexer lexer(html);
  TreeBuilder builder(into, lexer, documentNode);
  builder.SetFragmentContext(&context, root);
  builder.Run();
  std::vector<HtmlNode*> nodes;
  while (HtmlNode* child = root->firstChild()) {
    root->RemoveChild(child);
    nodes.push_back(child);
  }
  return nodes;
}

}  // namespace zarn::html

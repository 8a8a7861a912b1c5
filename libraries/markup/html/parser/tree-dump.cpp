/*
 * Turns a node tree into indented text by walking it in document order without recursion, so a
 * deep tree costs heap space instead of call stack. DumpTree follows the child, sibling and parent
 * links and keeps the current depth, while dumpNode appends the lines of one node to the same
 * output string. dumpNode never visits children, so the two must agree on the extra level that a
 * template needs.
 */
#include "libraries/markup/html/parser/tree-dump.h"

#include <algorithm>
#include <vector>

namespace zarn::html {
namespace {

void startLine(std::string& out, std::size_t depth) {
  out += "| ";
  out.append(depth * 2, ' ');
}

void dumpAttributes(std::string& out, const HtmlNode& element, std::size_t depth) {
  std::vector<std::pair<std::string, std::string_view>> lines;
  lines.reserve(element.attributes().size());
  for (const Attribute& attribute : element.attributes()) {
    std::string name(AttributeNamespacePrefix(attribute.ns));
    if (!name.empty()) name += ' ';
    name += attribute.key;
    lines.emplace_back(std::move(name), attribute.value);
  }
  // The key includes the namespace prefix, and sorting by it makes the dump independent of the
  // order of attributes in the source.
  std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [name, value] : lines) {
    startLine(out, depth);
    out += name;
    out += "=\"";
    out += value;
    out += "\"\n";
  }
}

void dumpNode(std::string& out, const HtmlNode& node, std::size_t depth) {
  switch (node.kind()) {
    case NodeKind::Element: {
      startLine(out, depth);
      out += '<';
      if (node.ns() != Namespace::Html) {
        out += NamespaceName(node.ns());
        out += ' ';
      }
      out += node.data();
      out += ">\n";
      dumpAttributes(out, node, depth + 1);
      // This line takes up a level of its own, which is why DumpTree puts a template's children
      // two levels down.
      if (node.IsHtml(Tag::Template)) {
        startLine(out, depth + 1);
        out += "content\n";
      }
      break;
    }
    case NodeKind::Text:
      startLine(out, depth);
      out += '"';
      out += node.data();
      out += "\"\n";
      break;
    case NodeKind::Comment:
      startLine(out, depth);
      out += "<!-- ";
      out += node.data();
      out += " -->\n";
      break;
    case NodeKind::Doctype: {
      startLine(out, depth);
      out += "<!DOCTYPE ";
      out += node.data();
      const std::string_view publicId = node.AttributeOr("public");
      const std::string_view systemId = node.AttributeOr("system");
      // One non-empty identifier is enough to write both, so a lone system identifier follows an
      // empty pair of quotes.
      if (!publicId.empty() || !systemId.empty()) {
        out += " \"";
        out += publicId;
        out += "\" \"";
        out += systemId;
        out += '"';
      }
      out += ">\n";
      break;
    }
    default:
      startLine(out, depth);
      out += node.data();
      out += '\n';
      break;
  }
}

}  // namespace

std::string DumpTree(const HtmlNode& root) {
  std::string out;
  // depths[i]: the depth of the children of the i-th open ancestor.
  std::vector<std::size_t> depths;
  const HtmlNode* node = root.firstChild();
  std::size_t depth = 0;
  while (node != nullptr) {
    dumpNode(out, *node, depth);
    if (node->firstChild() != nullptr) {
      // Saves the depth this node was written at; the climb below restores it once the node's last
      // child is done.
      depths.push_back(depth);
      depth += node->IsHtml(Tag::Template) ? 2 : 1;
      node = node->firstChild();
      continue;
    }
    // Climbs until a node has a next sibling, dropping one saved depth per level. Reaching root
    // ends the dump, so root's own siblings are not visited.
    while (node != &root && node->nextSibling() == nullptr) {
      node = node->parent();
      if (node == &root || node == nullptr) return out;
      depth = depths.back();
      depths.pop_back();
    }
    if (node == &root) break;
    node = node->nextSibling();
  }
  return out;
}

}  // namespace zarn::html

// The HTML node tree.
//
// Ownership: every node belongs to one Document, which allocates it (and its
// texts and attribute lists) from a per-document arena and frees them all at
// once when the Document is destroyed. Nodes are handed around as raw
// pointers that stay valid for the Document's whole life, also while they are
// detached, so a node moved out of the tree (a text wrapped into a span, a
// target replaced by sync) can be inserted again without any copy. Nodes of
// two documents never mix: inserting a node of another document is a
// contract violation; copy it into the target document with CloneNode.
// No operation recurses on the tree's depth.
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::html {

enum class Tag : std::uint16_t {
  Unknown = 0,
#define X(code, name) code,
#include "libraries/markup/html/node/tags.def"
#undef X
};

// Tag code of a lower-case element name; Tag::Unknown for other names.
Tag LookupTag(std::string_view name);
// Lower-case name of a known tag; empty for Tag::Unknown.
std::string_view TagName(Tag tag);

enum class NodeKind : std::uint8_t { Error, Text, Document, Element, Comment, Doctype, Raw };

// Element namespace; HTML elements have the empty namespace name.
enum class Namespace : std::uint8_t { Html, Svg, MathMl };
// "", "svg" or "math".
std::string_view NamespaceName(Namespace ns);

enum class AttributeNamespace : std::uint8_t { None, XLink, Xml, Xmlns };
// "", "xlink", "xml" or "xmlns": the prefix written before the key.
std::string_view AttributeNamespacePrefix(AttributeNamespace ns);

using String = std::pmr::string;

struct Attribute {
  using allocator_type = std::pmr::polymorphic_allocator<char>;

  AttributeNamespace ns = AttributeNamespace::None;
  String key;
  String value;

  Attribute(AttributeNamespace space, std::string_view k, std::string_view v,
            const allocator_type& alloc = {})
      : ns(space), key(k, alloc), value(v, alloc) {}
  Attribute(const Attribute& other, const allocator_type& alloc)
      : ns(other.ns), key(other.key, alloc), value(other.value, alloc) {}
  Attribute(Attribute&& other, const allocator_type& alloc)
      : ns(other.ns), key(std::move(other.key), alloc), value(std::move(other.value), alloc) {}
  Attribute(const Attribute&) = default;
  Attribute(Attribute&&) noexcept = default;
  Attribute& operator=(const Attribute&) = default;
  Attribute& operator=(Attribute&&) noexcept = default;
  ~Attribute() = default;
};

using AttributeList = std::pmr::vector<Attribute>;

class Document;

class HtmlNode {
 public:
  HtmlNode(const HtmlNode&) = delete;
  HtmlNode& operator=(const HtmlNode&) = delete;

  NodeKind kind() const { return kind_; }
  bool IsElement() const { return kind_ == NodeKind::Element; }
  bool IsText() const { return kind_ == NodeKind::Text; }
  bool IsDocument() const { return kind_ == NodeKind::Document; }
  // An element of `tag` in the HTML namespace.
  bool IsHtml(Tag tag) const { return kind_ == NodeKind::Element && tag_ == tag && ns_ == Namespace::Html; }

  Tag tag() const { return tag_; }
  Namespace ns() const { return ns_; }
  // Tag name (lower case after parsing; SVG names keep their adjusted case),
  // text of a text node, content of a comment, name of a doctype.
  std::string_view data() const { return data_; }
  void SetData(std::string_view data) { data_.assign(data.data(), data.size()); }
  String& MutableData() { return data_; }

  HtmlNode* parent() const { return parent_; }
  HtmlNode* firstChild() const { return firstChild_; }
  HtmlNode* lastChild() const { return lastChild_; }
  HtmlNode* prevSibling() const { return prevSibling_; }
  HtmlNode* nextSibling() const { return nextSibling_; }
  bool IsDetached() const { return parent_ == nullptr && prevSibling_ == nullptr && nextSibling_ == nullptr; }
  Document& document() const { return *document_; }

  // Child-list operations. The node inserted must be detached and belong to
  // this node's document; the node removed must be a child of this node and
  // becomes detached with its subtree.
  void AppendChild(HtmlNode* child);
  // Inserts before `reference`, a child of this node; a null reference appends.
  void InsertBefore(HtmlNode* child, HtmlNode* reference);
  void RemoveChild(HtmlNode* child);
  // Removes this node from its parent, if it has one.
  void Detach();

  // Attributes in output order; look-ups by key take the first match and
  // ignore the namespace.
  const AttributeList& attributes() const { return attributes_; }
  AttributeList& MutableAttributes() { return attributes_; }
  const Attribute* FindAttribute(std::string_view key) const;
  std::optional<std::string_view> AttributeValue(std::string_view key) const;
  // The first attribute's value, or `fallback` when there is none.
  std::string_view AttributeOr(std::string_view key, std::string_view fallback = {}) const;
  bool HasAttribute(std::string_view key) const { return FindAttribute(key) != nullptr; }
  void AppendAttribute(std::string_view key, std::string_view value,
                       AttributeNamespace ns = AttributeNamespace::None);
  // Removes every attribute with this key, in any namespace; returns how many.
  std::size_t RemoveAttributes(std::string_view key);
  // Removes the first attribute with this key, in any namespace.
  bool RemoveFirstAttribute(std::string_view key);

 private:
  friend class Document;
  HtmlNode(Document* document, NodeKind kind, Tag tag, Namespace ns, std::string_view data);

  NodeKind kind_;
  Tag tag_;
  Namespace ns_;
  Document* document_;
  HtmlNode* parent_ = nullptr;
  HtmlNode* firstChild_ = nullptr;
  HtmlNode* lastChild_ = nullptr;
  HtmlNode* prevSibling_ = nullptr;
  HtmlNode* nextSibling_ = nullptr;
  String data_;
  AttributeList attributes_;
};

class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The document node (kind Document).
  HtmlNode* root() const { return root_; }
  std::pmr::memory_resource* resource() { return &arena_; }

  // New detached nodes. The tag code of an element is looked up from its
  // name unless given.
  HtmlNode* CreateElement(std::string_view name, Namespace ns = Namespace::Html);
  HtmlNode* CreateElement(std::string_view name, Tag tag, Namespace ns);
  HtmlNode* CreateText(std::string_view text);
  HtmlNode* CreateComment(std::string_view text);
  HtmlNode* CreateDoctype(std::string_view name);
  HtmlNode* CreateNode(NodeKind kind, std::string_view data);

  // Deep copy of `source` (of this or of another document) into this
  // document: same kind, data, tag code, namespace and attributes, children
  // copied in order. The copy is detached; the source is not changed.
  HtmlNode* CloneNode(const HtmlNode* source);

 private:
  HtmlNode* allocate(NodeKind kind, Tag tag, Namespace ns, std::string_view data);

  std::pmr::monotonic_buffer_resource arena_;
  HtmlNode* root_;
};

// Next node after `node` in document order (depth first, parents before
// children) that lies inside the subtree of `root`; nullptr at the end.
// With skipChildren the subtree of `node` is passed over.
HtmlNode* NextInTree(const HtmlNode* node, const HtmlNode* root, bool skipChildren = false);

// The first element below `root` (root not tested) whose tag is `tag` in the
// HTML namespace, in document order; nullptr when there is none.
HtmlNode* FindFirstElement(const HtmlNode* root, Tag tag);

}  // namespace zarn::html

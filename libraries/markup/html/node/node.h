// The HTML node tree.
//
// Ownership: every node belongs to one Document, which allocates it, its
// texts and its attribute lists from a per-document arena and frees them
// all at once when the Document is destroyed. Nodes are handed around as
// raw pointers that stay valid for the Document's whole life, also while
// they are detached, so a node moved out of the tree (a text wrapped into a
// span, a target replaced by sync) can be inserted again without any copy.
// Nodes of two documents never mix: inserting a node of another document is
// a contract violation; copy it into the target document with CloneNode.
// The texts that data() and the attribute keys and values view stay valid
// for the Document's life too: a change writes new arena memory and never
// overwrites bytes that a view shows.
// No operation recurses on the tree's depth.
#pragma once

#include <cstddef>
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

// A string in a document's arena (see Document::resource()).
using String = std::pmr::string;

// One attribute of an element. In a node's list, key and value view the
// document's arena.
struct Attribute {
  AttributeNamespace ns = AttributeNamespace::None;
  std::string_view key;
  std::string_view value;

  constexpr Attribute() = default;
  constexpr Attribute(AttributeNamespace space, std::string_view k, std::string_view v)
      : ns(space), key(k), value(v) {}
};

// The attributes of an element in output order: a view that stays valid
// until the element's attributes change.
class AttributeList {
 public:
  using value_type = Attribute;
  using const_iterator = const Attribute*;
  using iterator = const Attribute*;

  constexpr AttributeList() = default;
  constexpr AttributeList(const Attribute* items, std::size_t size) : items_(items), size_(size) {}

  const Attribute* begin() const { return items_; }
  const Attribute* end() const { return items_ + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Attribute& operator[](std::size_t index) const { return items_[index]; }
  const Attribute& front() const { return items_[0]; }
  const Attribute& back() const { return items_[size_ - 1]; }

 private:
  const Attribute* items_ = nullptr;
  std::size_t size_ = 0;
};

class Document;
class HtmlNode;

// The mode the parser puts a document in from its doctype. In quirks mode
// class and id selectors compare ASCII-case-insensitively.
enum class DocumentMode : std::uint8_t { NoQuirks, LimitedQuirks, Quirks };

// Changes to a node's text (MutableData()): appending copies into the
// document's arena.
class MutableText {
 public:
  explicit MutableText(HtmlNode& node) : node_(&node) {}
  MutableText& append(std::string_view text);
  MutableText& push_back(char c) { return append(std::string_view(&c, 1)); }
  MutableText& assign(std::string_view text);
  void clear() { assign({}); }
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const char* data() const;
  operator std::string_view() const;  // NOLINT: a text reads as a view

 private:
  HtmlNode* node_;
};

// Changes to an element's attribute list (MutableAttributes()).
class MutableAttributeList {
 public:
  explicit MutableAttributeList(HtmlNode& node) : node_(&node) {}
  // Room for `count` attributes, so that appending them moves nothing.
  void reserve(std::size_t count);
  // Replaces the value of the attribute at `index` (< size()), keeping its
  // place in the list.
  void SetValue(std::size_t index, std::string_view value);
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const Attribute* begin() const;
  const Attribute* end() const;
  const Attribute& operator[](std::size_t index) const { return begin()[index]; }

 private:
  HtmlNode* node_;
};

class HtmlNode {
 public:
  HtmlNode(const HtmlNode&) = delete;
  HtmlNode& operator=(const HtmlNode&) = delete;

  NodeKind kind() const { return static_cast<NodeKind>(kind_); }
  bool IsElement() const { return kind() == NodeKind::Element; }
  bool IsText() const { return kind() == NodeKind::Text; }
  bool IsDocument() const { return kind() == NodeKind::Document; }
  // An element of `tag` in the HTML namespace.
  bool IsHtml(Tag tag) const { return kind() == NodeKind::Element && tag_ == tag && ns() == Namespace::Html; }

  Tag tag() const { return tag_; }
  Namespace ns() const { return static_cast<Namespace>(ns_); }
  // Tag name (lower case after parsing; SVG names keep their adjusted case),
  // text of a text node, content of a comment, name of a doctype.
  std::string_view data() const { return {data_, dataSize()}; }
  void SetData(std::string_view data);
  MutableText MutableData() { return MutableText(*this); }

  HtmlNode* parent() const { return parent_; }
  HtmlNode* firstChild() const { return firstChild_; }
  HtmlNode* lastChild() const { return lastChild_; }
  HtmlNode* prevSibling() const { return prevSibling_; }
  HtmlNode* nextSibling() const { return nextSibling_; }
  bool IsDetached() const { return parent_ == nullptr && prevSibling_ == nullptr && nextSibling_ == nullptr; }
  Document& document() const;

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
  AttributeList attributes() const {
    return attributes_ == nullptr ? AttributeList() : AttributeList(attributes_, attributeCount());
  }
  MutableAttributeList MutableAttributes() { return MutableAttributeList(*this); }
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
  friend class MutableText;
  friend class MutableAttributeList;

  // Size and capacity of an attribute array, stored just before its items.
  // Capacity 0 marks an array that copies share: read-only, copied by the
  // node that changes its attributes.
  struct AttributeHeader {
    std::uint32_t size;
    std::uint32_t capacity;
  };

  HtmlNode(NodeKind kind, Tag tag, Namespace ns);

  std::size_t dataSize() const { return dataSize_ | (static_cast<std::size_t>(dataSizeHigh_) << 32); }
  void setDataView(const char* data, std::size_t size, bool owned, bool grown);
  std::size_t dataCapacity() const;
  void appendData(std::string_view text);
  AttributeHeader& attributeHeader() const {
    return *reinterpret_cast<AttributeHeader*>(reinterpret_cast<char*>(attributes_) -
                                               sizeof(AttributeHeader));
  }
  std::uint32_t attributeCount() const { return attributeHeader().size; }
  void reserveAttributes(std::size_t count);
  // Gives the node its own copy of a shared attribute array before a change.
  void ownAttributes();

  // Sixty-four bytes, one cache line: the links first, as a walk reads
  // them; texts and attribute arrays live apart in the document's arena, so
  // that the nodes of a page lie close together in document order.
  HtmlNode* parent_ = nullptr;
  HtmlNode* firstChild_ = nullptr;
  HtmlNode* lastChild_ = nullptr;
  HtmlNode* prevSibling_ = nullptr;
  HtmlNode* nextSibling_ = nullptr;
  const char* data_ = nullptr;
  Attribute* attributes_ = nullptr;  // null, or items after an AttributeHeader
  std::uint32_t dataSize_ = 0;       // low bits of the data's size
  Tag tag_;
  std::uint8_t kind_ : 3;
  std::uint8_t ns_ : 2;
  // The data lies in the arena and may be extended in place (it is neither
  // a tag name of the static table nor shared with a clone).
  std::uint8_t ownsData_ : 1;
  // The data's buffer holds std::bit_ceil(size) bytes (it grew by
  // appending).
  std::uint8_t grownData_ : 1;
  std::uint8_t dataSizeHigh_ = 0;  // high bits of the data's size
};

class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The document node (kind Document).
  HtmlNode* root() const { return root_; }
  // The arena as a memory resource, for strings that should live as long
  // as the document; nothing allocated from it is freed before.
  std::pmr::memory_resource* resource() { return &resource_; }
  // No-quirks unless the parser of a whole document decided otherwise.
  DocumentMode mode() const { return mode_; }
  void SetMode(DocumentMode mode) { mode_ = mode; }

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

  // Bytes the document's nodes, texts and attribute arrays take: the node
  // chunks in use and the text blocks, which only grow.
  std::size_t Footprint() const { return footprint_; }

 private:
  friend class HtmlNode;
  friend class MutableText;
  friend class MutableAttributeList;
  // The parser makes shallow copies of formatting elements (copyNode).
  friend class TreeBuilder;

  class ArenaResource final : public std::pmr::memory_resource {
   public:
    explicit ArenaResource(Document& document) : document_(&document) {}

   private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
      return this == &other;
    }
    Document* document_;
  };

  HtmlNode* allocateNode(NodeKind kind, Tag tag, Namespace ns);
  void newNodeChunk();
  // Bytes for texts and attribute arrays; `alignment` is at most 16.
  char* allocateBytes(std::size_t size, std::size_t alignment = 1);
  char* allocateBytesSlow(std::size_t size, std::size_t alignment);
  std::string_view copyText(std::string_view text);
  // Attribute array with room for `capacity` items holding `items`.
  Attribute* allocateAttributes(const Attribute* items, std::size_t count, std::size_t capacity);
  // A copy of one node without its children. Within the document it views
  // the source's texts and shares its attribute array, in constant time.
  HtmlNode* copyNode(const HtmlNode* from);

  // Nodes come from chunks aligned to their size, each starting with the
  // owning document's address, so that a node finds its document without
  // storing it. Chunks are cut from slabs that double in size.
  char* nodeCursor_ = nullptr;
  char* nodeLimit_ = nullptr;
  char* slabRest_ = nullptr;  // chunks of the current slab not yet in use
  char* slabEnd_ = nullptr;
  void* slabs_ = nullptr;  // list through the first chunk of each slab
  std::size_t nextSlabChunks_ = 1;

  // Texts and attribute arrays: blocks that double in size, each starting
  // with the address of the block before.
  char* byteCursor_ = nullptr;
  char* byteLimit_ = nullptr;
  void* byteBlocks_ = nullptr;
  std::size_t nextByteBlock_;

  std::size_t footprint_ = 0;
  ArenaResource resource_{*this};
  HtmlNode* root_;
  DocumentMode mode_ = DocumentMode::NoQuirks;
};

// Next node after `node` in document order (depth first, parents before
// children) that lies inside the subtree of `root`; nullptr at the end.
// With skipChildren the subtree of `node` is passed over.
inline HtmlNode* NextInTree(const HtmlNode* node, const HtmlNode* root, bool skipChildren = false) {
  if (!skipChildren && node->firstChild() != nullptr) return node->firstChild();
  while (node != root) {
    if (node->nextSibling() != nullptr) return node->nextSibling();
    node = node->parent();
    if (node == nullptr) return nullptr;
  }
  return nullptr;
}

// The first element below `root` (root not tested) whose tag is `tag` in the
// HTML namespace, in document order; nullptr when there is none.
HtmlNode* FindFirstElement(const HtmlNode* root, Tag tag);

}  // namespace zarn::html

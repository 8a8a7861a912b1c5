/*
 * Implements the document tree on an arena owned by its Document. Nodes come from 64 KiB chunks
 * and find their document by masking their own address; texts and attribute arrays come from
 * separate byte blocks. Nothing is freed singly: replaced texts, outgrown arrays and removed nodes
 * stay until the Document is destroyed, so old views remain readable. Clones within a document
 * share texts and attribute arrays, and a node takes its own copy before it changes shared data.
 */
#include "libraries/markup/html/node/node.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace zarn::html {
namespace {

struct TagEntry {
  std::string_view name;
  Tag tag;
};

// Two orders must hold in the included list: names ascending by bytes, for the binary search in
// LookupTag(), and the same order as the Tag values, since TagName() reads the entry at value
// minus one.
constexpr std::array kTags = {
#define X(code, name) TagEntry{name, Tag::code},
#include "libraries/markup/html/node/tags.def"
#undef X
};

// Node chunks: aligned to their size, so that masking a node's address
// gives the chunk, whose first slot holds the header.
constexpr std::size_t kChunkBytes = std::size_t{1} << 16;
constexpr std::size_t kMaxSlabChunks = 32;  // 2 MiB
// The system's smallest page size.
constexpr std::size_t kPageBytes = std::size_t{4} << 10;
// Byte blocks for texts and attribute arrays.
constexpr std::size_t kFirstByteBlock = std::size_t{4} << 10;
constexpr std::size_t kMaxByteBlock = std::size_t{1} << 20;

// Each chunk starts with this header, and `document` is set in all of them, because
// HtmlNode::document() reads it from whichever chunk the node lies in.
struct ChunkHeader {
  Document* document;
  // In the first chunk of a slab: the slab before and this slab's size.
  void* nextSlab;
  std::size_t slabBytes;
};

// Starts each byte block and links it to the block allocated before, for the destructor. `bytes`
// is the full block size including this header, as sized delete needs it.
struct alignas(16) ByteBlockHeader {
  void* next;
  std::size_t bytes;
};

static_assert(sizeof(HtmlNode) == 64, "a node should fill one cache line");
static_assert(sizeof(ChunkHeader) <= sizeof(HtmlNode), "the chunk header takes one node slot");
static_assert(std::is_trivially_destructible_v<HtmlNode>, "nodes are released with their arena");
static_assert(std::is_trivially_copyable_v<Attribute>, "attribute arrays are copied bytewise");

// `alignment` is a power of two.
char* alignUp(char* pointer, std::size_t alignment) {
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  // The outer remainder keeps an aligned pointer in place. For alignment 8, an address ending in 3
  // moves by 5, and one ending in 8 moves by (8 - 0) % 8 = 0.
  return pointer + ((alignment - address % alignment) % alignment);
}

// The arena's free space is poisoned for the address sanitizer, so that it
// reports any access past the memory handed out so far.
void poison([[maybe_unused]] const void* address, [[maybe_unused]] std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(address, size);
#endif
}

void unpoison([[maybe_unused]] const void* address, [[maybe_unused]] std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(address, size);
#endif
}

// Compares addresses, not characters: true only when the text is the table's own entry, which
// outlives every document and can be viewed from any of them.
bool isStaticTagName(const char* data, Tag tag) { return tag != Tag::Unknown && data == TagName(tag).data(); }

}  // namespace

Tag LookupTag(std::string_view name) {
  // The comparison is by exact bytes, so a name in another case than the table's is Unknown.
  auto it = std::lower_bound(kTags.begin(), kTags.end(), name,
                             [](const TagEntry& e, std::string_view n) { return e.name < n; });
  if (it != kTags.end() && it->name == name) return it->tag;
  return Tag::Unknown;
}

std::string_view TagName(Tag tag) {
  const auto index = static_cast<std::size_t>(tag);
  // Value 0 and values past the table have no name; value 1 is the first entry.
  if (index == 0 || index > kTags.size()) return {};
  return kTags[index - 1].name;
}

std::string_view NamespaceName(Namespace ns) {
  switch (ns) {
    case Namespace::Svg:
      return "svg";
    case Namespace::MathMl:
      return "math";
    default:
      return "";
  }
}

std::string_view AttributeNamespacePrefix(AttributeNamespace ns) {
  switch (ns) {
    case AttributeNamespace::XLink:
      return "xlink";
    case AttributeNamespace::Xml:
      return "xml";
    case AttributeNamespace::Xmlns:
      return "xmlns";
    default:
      return "";
  }
}

// ---- HtmlNode ----

HtmlNode::HtmlNode(NodeKind kind, Tag tag, Namespace ns)
    : tag_(tag),
      kind_(static_cast<std::uint8_t>(kind)),
      ns_(static_cast<std::uint8_t>(ns)),
      ownsData_(0),
      grownData_(0) {}

Document& HtmlNode::document() const {
  // Clears the low 16 bits: a node at 0x12345640 lies in the chunk at 0x12340000. This works only
  // for nodes made by allocateNode(); an HtmlNode placed elsewhere would read a stray header.
  const auto chunk = reinterpret_cast<std::uintptr_t>(this) & ~(kChunkBytes - 1);
  return *reinterpret_cast<const ChunkHeader*>(chunk)->document;
}

// Points the node at existing bytes without copying them. The size is split into 32 low and 8 high
// bits, hence the limit of 2^40: 5 GiB is stored as high 1 and low 0x40000000. Empty text is
// always a null pointer with both flags off.
void HtmlNode::setDataView(const char* data, std::size_t size, bool owned, bool grown) {
  assert(size >> 40 == 0);
  data_ = size == 0 ? nullptr : data;
  dataSize_ = static_cast<std::uint32_t>(size);
  dataSizeHigh_ = static_cast<std::uint8_t>(size >> 32);
  ownsData_ = owned && size != 0;
  grownData_ = grown && size != 0;
}

std::size_t HtmlNode::dataCapacity() const {
  if (!ownsData_) return 0;
  // The capacity is not stored but derived: grown buffers have a power of two as size, so 40 bytes
  // of text mean room for 64. For short texts the result can be below the real buffer size, never
  // above it.
  return grownData_ ? std::bit_ceil(dataSize()) : dataSize();
}

void HtmlNode::SetData(std::string_view data) {
  // The copy is made before the view changes, so `data` may be a part of this node's current text.
  const std::string_view copy = document().copyText(data);
  setDataView(copy.data(), copy.size(), true, false);
}

// Appending writes only past the end of the current text, so that no view
// of it changes: in place where the buffer has room or ends where the
// arena's free space begins, else into a new buffer of twice the size.
void HtmlNode::appendData(std::string_view text) {
  if (text.empty()) return;
  Document& document = this->document();
  const std::size_t size = dataSize();
  const std::size_t newSize = size + text.size();
  char* end = const_cast<char*>(data_) + size;
  // First case: the text is the last thing handed out in the current block. With "ab" just stored,
  // appending "cd" writes two bytes behind it and moves the cursor, copying nothing old. A node
  // that merely views its text, such as a clone, does not qualify and gets its own buffer below.
  if (ownsData_ && !grownData_ && end == document.byteCursor_ &&
      text.size() <= static_cast<std::size_t>(document.byteLimit_ - document.byteCursor_)) {
    unpoison(end, text.size());
    std::memcpy(end, text.data(), text.size());
    document.byteCursor_ += text.size();
    setDataView(data_, newSize, true, false);
    return;
  }
  // Only grown buffers can pass: for other owned text the capacity equals the size, and `text` is
  // not empty here.
  if (ownsData_ && newSize <= dataCapacity()) {
    std::memcpy(end, text.data(), text.size());
    setDataView(data_, newSize, true, grownData_);
    return;
  }
  // 30 bytes plus 10 give a buffer of 64, and 3 plus 2 give the minimum of 32. The old buffer
  // stays intact, so `text` may itself be a view into it.
  const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(newSize, 32));
  char* buffer = document.allocateBytes(capacity);
  if (size != 0) std::memcpy(buffer, data_, size);
  std::memcpy(buffer + size, text.data(), text.size());
  setDataView(buffer, newSize, true, true);
}

void HtmlNode::AppendChild(HtmlNode* child) { InsertBefore(child, nullptr); }

// Links a detached child before `reference`, or at the end when that is null. Both nodes must
// belong to one document, because a node's memory goes away with its own document.
void HtmlNode::InsertBefore(HtmlNode* child, HtmlNode* reference) {
  assert(child != nullptr && child->IsDetached());
  assert(&child->document() == &document());
  assert(reference == nullptr || reference->parent_ == this);
  child->parent_ = this;
  // The child's next pointer is not written here; it is already null, as RemoveChild() leaves it.
  if (reference == nullptr) {
    child->prevSibling_ = lastChild_;
    if (lastChild_ != nullptr) {
      lastChild_->nextSibling_ = child;
    } else {
      firstChild_ = child;
    }
    lastChild_ = child;
    return;
  }
  child->nextSibling_ = reference;
  child->prevSibling_ = reference->prevSibling_;
  // The old neighbour must be relinked while `reference` still points to it, so the back pointer
  // is replaced last.
  if (reference->prevSibling_ != nullptr) {
    reference->prevSibling_->nextSibling_ = child;
  } else {
    firstChild_ = child;
  }
  reference->prevSibling_ = child;
}

// Unlinks the child with its subtree but frees nothing; the node can be inserted again anywhere in
// the same document.
void HtmlNode::RemoveChild(HtmlNode* child) {
  assert(child != nullptr && child->parent_ == this);
  if (child->prevSibling_ != nullptr) {
    child->prevSibling_->nextSibling_ = child->nextSibling_;
  } else {
    firstChild_ = child->nextSibling_;
  }
  if (child->nextSibling_ != nullptr) {
    child->nextSibling_->prevSibling_ = child->prevSibling_;
  } else {
    lastChild_ = child->prevSibling_;
  }
  // All three links are cleared, since InsertBefore() relies on them when the child is inserted
  // again.
  child->parent_ = nullptr;
  child->prevSibling_ = nullptr;
  child->nextSibling_ = nullptr;
}

void HtmlNode::Detach() {
  if (parent_ != nullptr) parent_->RemoveChild(this);
}

const Attribute* HtmlNode::FindAttribute(std::string_view key) const {
  // A linear search by exact bytes; of several attributes with one key, the first is found. The
  // pointer refers into the array, so a later change of the attributes may leave it at outdated
  // entries.
  for (const Attribute& attribute : attributes()) {
    if (attribute.key == key) return &attribute;
  }
  return nullptr;
}

// Tells a missing attribute (nullopt) from one with an empty value.
std::optional<std::string_view> HtmlNode::AttributeValue(std::string_view key) const {
  const Attribute* attribute = FindAttribute(key);
  if (attribute == nullptr) return std::nullopt;
  return attribute->value;
}

std::string_view HtmlNode::AttributeOr(std::string_view key, std::string_view fallback) const {
  const Attribute* attribute = FindAttribute(key);
  return attribute == nullptr ? fallback : attribute->value;
}

// A shared array has capacity 0, so any count above zero makes a private copy. The larger of count
// and size is allocated so that no entry is lost: reserving 2 on a shared array of 3 gives room
// for 3.
void HtmlNode::reserveAttributes(std::size_t count) {
  const std::size_t size = attributes_ == nullptr ? 0 : attributeCount();
  const std::size_t capacity = attributes_ == nullptr ? 0 : attributeHeader().capacity;
  if (count <= capacity) return;
  attributes_ = document().allocateAttributes(attributes_, size, std::max(count, size));
}

// Capacity 0 marks an array shared by copyNode(). Whichever node changes first gets its own array,
// while the shared one keeps its mark, so the other node copies too before it changes. Keys and
// values are still shared as views.
void HtmlNode::ownAttributes() {
  if (attributes_ == nullptr || attributeHeader().capacity != 0) return;
  attributes_ = document().allocateAttributes(attributes_, attributeCount(), attributeCount());
}

void HtmlNode::AppendAttribute(std::string_view key, std::string_view value, AttributeNamespace ns) {
  Document& document = this->document();
  const std::size_t size = attributes_ == nullptr ? 0 : attributeCount();
  // Capacity 0 of a shared array lands here as well, so appending never writes into another node's
  // entries. Room goes from 2 to 4 to 8; a shared array of 3 is replaced by one with room for 6.
  // No check for an equal key is made.
  if (attributes_ == nullptr || size >= attributeHeader().capacity) {
    attributes_ = document.allocateAttributes(attributes_, size, std::max<std::size_t>(2, 2 * size));
  }
  attributes_[size] = Attribute(ns, document.copyText(key), document.copyText(value));
  attributeHeader().size = static_cast<std::uint32_t>(size + 1);
}

std::size_t HtmlNode::RemoveAttributes(std::string_view key) {
  // Looking first avoids copying a shared array when there is nothing to remove.
  if (FindAttribute(key) == nullptr) return 0;
  ownAttributes();
  AttributeHeader& header = attributeHeader();
  // Keeps the order of the remaining entries. The capacity is unchanged, so the freed slots serve
  // later appends.
  Attribute* end = std::remove_if(attributes_, attributes_ + header.size,
                                  [key](const Attribute& a) { return a.key == key; });
  const auto removed = static_cast<std::size_t>(attributes_ + header.size - end);
  header.size = static_cast<std::uint32_t>(end - attributes_);
  return removed;
}

bool HtmlNode::RemoveFirstAttribute(std::string_view key) {
  if (FindAttribute(key) == nullptr) return false;
  ownAttributes();
  AttributeHeader& header = attributeHeader();
  for (std::uint32_t i = 0; i < header.size; ++i) {
    if (attributes_[i].key == key) {
      // Shifts the later entries down by one, front to back, as the overlapping ranges require.
      std::copy(attributes_ + i + 1, attributes_ + header.size, attributes_ + i);
      --header.size;
      return true;
    }
  }
  return false;
}

// ---- MutableText, MutableAttributeList ----

MutableText& MutableText::append(std::string_view text) {
  node_->appendData(text);
  return *this;
}

MutableText& MutableText::assign(std::string_view text) {
  node_->SetData(text);
  return *this;
}

std::size_t MutableText::size() const { return node_->dataSize(); }
const char* MutableText::data() const { return node_->data_; }
MutableText::operator std::string_view() const { return node_->data(); }

void MutableAttributeList::reserve(std::size_t count) { node_->reserveAttributes(count); }

void MutableAttributeList::SetValue(std::size_t index, std::string_view value) {
  assert(index < size());
  // Without this, the new value would also appear in every node that shares the array.
  node_->ownAttributes();
  node_->attributes_[index].value = node_->document().copyText(value);
}

std::size_t MutableAttributeList::size() const { return node_->attributes().size(); }
const Attribute* MutableAttributeList::begin() const { return node_->attributes().begin(); }
const Attribute* MutableAttributeList::end() const { return node_->attributes().end(); }

// ---- Document ----

Document::Document()
    : nextByteBlock_(kFirstByteBlock),
      root_(allocateNode(NodeKind::Document, Tag::Unknown, Namespace::Html)) {}

// Nodes are not destroyed one by one (they own nothing): the slabs and
// byte blocks are released here at once.
Document::~Document() {
  // The header lies inside the memory being released, so the link and size are read before the
  // delete.
  for (void* slab = slabs_; slab != nullptr;) {
    const auto* header = static_cast<const ChunkHeader*>(slab);
    void* next = header->nextSlab;
    const std::size_t bytes = header->slabBytes;
    unpoison(slab, bytes);
    ::operator delete (slab, bytes, std::align_val_t{kChunkBytes});
    slab = next;
  }
  for (void* block = byteBlocks_; block != nullptr;) {
    const auto* header = static_cast<const ByteBlockHeader*>(block);
    void* next = header->next;
    const std::size_t bytes = header->bytes;
    unpoison(block, bytes);
    ::operator delete(block, bytes);
    block = next;
  }
}

void Document::newNodeChunk() {
  // The slab is used up. The next one is twice as large, up to 32 chunks; aligning its start to
  // the chunk size aligns every chunk in it, which HtmlNode::document() depends on.
  if (slabRest_ == slabEnd_) {
    const std::size_t bytes = nextSlabChunks_ * kChunkBytes;
    nextSlabChunks_ = std::min(nextSlabChunks_ * 2, kMaxSlabChunks);
    char* slab = static_cast<char*>(::operator new (bytes, std::align_val_t{kChunkBytes}));
    auto* header = reinterpret_cast<ChunkHeader*>(slab);
    header->nextSlab = slabs_;
    header->slabBytes = bytes;
    slabs_ = slab;
    slabRest_ = slab;
    slabEnd_ = slab + bytes;
  }
  char* chunk = slabRest_;
  slabRest_ += kChunkBytes;
  // The footprint counts chunks as they are taken into use, not the whole slab at once.
  footprint_ += kChunkBytes;
  reinterpret_cast<ChunkHeader*>(chunk)->document = this;
  // The header takes the first 64-byte slot, which leaves 1023 nodes per chunk.
  nodeCursor_ = chunk + sizeof(HtmlNode);
  nodeLimit_ = chunk + kChunkBytes;
  // Written to once before any node: a node's first access can be a read
  // of the word its bit fields share, which maps the system's zero page,
  // and the write after it then replaces that page, which with several
  // threads stops every core for a moment. A write to each page gets the
  // page at once (a node's fields are all set when it is made, so nothing
  // else needs to be written).
  for (char* page = nodeCursor_; page < nodeLimit_; page += kPageBytes) *page = 0;
  // Must follow the writes above, which would otherwise touch poisoned memory.
  poison(nodeCursor_, kChunkBytes - sizeof(HtmlNode));
}

HtmlNode* Document::allocateNode(NodeKind kind, Tag tag, Namespace ns) {
  // Testing for equality is enough, since a chunk holds a whole number of slots.
  if (nodeCursor_ == nodeLimit_) newNodeChunk();
  void* memory = nodeCursor_;
  nodeCursor_ += sizeof(HtmlNode);
  unpoison(memory, sizeof(HtmlNode));
  return new (memory) HtmlNode(kind, tag, ns);
}

char* Document::allocateBytes(std::size_t size, std::size_t alignment) {
  const auto cursor = reinterpret_cast<std::uintptr_t>(byteCursor_);
  // Rounds up to a multiple of the alignment, which must be a power of two: 0x1003 with alignment
  // 8 becomes 0x1008.
  const std::uintptr_t start = (cursor + alignment - 1) & ~static_cast<std::uintptr_t>(alignment - 1);
  const auto limit = reinterpret_cast<std::uintptr_t>(byteLimit_);
  // Comparing `size` with the space left, rather than adding it to `start`, cannot overflow.
  if (byteCursor_ == nullptr || start > limit || size > limit - start)
    return allocateBytesSlow(size, alignment);
  char* memory = byteCursor_ + (start - cursor);
  byteCursor_ = memory + size;
  unpoison(memory, size);
  return memory;
}

// A request larger than a quarter of the next block gets a block of its
// own, so that the current block's free space is not given up for it.
char* Document::allocateBytesSlow(std::size_t size, std::size_t alignment) {
  const bool own = size + alignment > nextByteBlock_ / 4;
  // The extra `alignment` bytes leave room to move the start up. While the next block is 4 KiB, a
  // text of 2000 bytes gets its own block and one of 100 starts a new shared block.
  const std::size_t bytes = own ? sizeof(ByteBlockHeader) + size + alignment : nextByteBlock_;
  char* block = static_cast<char*>(::operator new(bytes));
  footprint_ += bytes;
  auto* header = reinterpret_cast<ByteBlockHeader*>(block);
  header->next = byteBlocks_;
  header->bytes = bytes;
  byteBlocks_ = block;
  char* start = alignUp(block + sizeof(ByteBlockHeader), alignment);
  // The cursor is left alone, so small requests go on filling the current block.
  if (own) return start;
  nextByteBlock_ = std::min(nextByteBlock_ * 2, kMaxByteBlock);
  byteCursor_ = start + size;
  byteLimit_ = block + bytes;
  poison(byteCursor_, static_cast<std::size_t>(byteLimit_ - byteCursor_));
  return start;
}

std::string_view Document::copyText(std::string_view text) {
  if (text.empty()) return {};
  char* copy = allocateBytes(text.size());
  std::memcpy(copy, text.data(), text.size());
  return {copy, text.size()};
}

// The header lies directly before the entries, in one allocation. Entries are copied as views, so
// their keys and values still point to the old texts.
Attribute* Document::allocateAttributes(const Attribute* items, std::size_t count, std::size_t capacity) {
  assert(count <= capacity && capacity <= UINT32_MAX);
  char* memory =
      allocateBytes(sizeof(HtmlNode::AttributeHeader) + capacity * sizeof(Attribute), alignof(Attribute));
  auto* header = reinterpret_cast<HtmlNode::AttributeHeader*>(memory);
  header->size = static_cast<std::uint32_t>(count);
  header->capacity = static_cast<std::uint32_t>(capacity);
  auto* array = reinterpret_cast<Attribute*>(memory + sizeof(HtmlNode::AttributeHeader));
  // With no entries `items` may be null, which memcpy does not allow even for zero bytes.
  if (count != 0) std::memcpy(static_cast<void*>(array), items, count * sizeof(Attribute));
  return array;
}

void* Document::ArenaResource::do_allocate(std::size_t bytes, std::size_t alignment) {
  // A request of zero bytes would not move the cursor, and the next request could then get the
  // same address.
  return document_->allocateBytes(bytes == 0 ? 1 : bytes, alignment);
}

HtmlNode* Document::CreateElement(std::string_view name, Namespace ns) {
  return CreateElement(name, LookupTag(name), ns);
}

// A known tag's own name is not copied: the node views the static table.
HtmlNode* Document::CreateElement(std::string_view name, Tag tag, Namespace ns) {
  HtmlNode* node = allocateNode(NodeKind::Element, tag, ns);
  const std::string_view known = TagName(tag);
  // The name is compared too, because a caller may pass a tag along with a differing spelling,
  // which is then kept as a copy.
  if (!known.empty() && known == name) {
    node->setDataView(known.data(), known.size(), false, false);
  } else {
    node->SetData(name);
  }
  return node;
}

HtmlNode* Document::CreateText(std::string_view text) { return CreateNode(NodeKind::Text, text); }

HtmlNode* Document::CreateComment(std::string_view text) { return CreateNode(NodeKind::Comment, text); }

HtmlNode* Document::CreateDoctype(std::string_view name) { return CreateNode(NodeKind::Doctype, name); }

HtmlNode* Document::CreateNode(NodeKind kind, std::string_view data) {
  HtmlNode* node = allocateNode(kind, Tag::Unknown, Namespace::Html);
  node->SetData(data);
  return node;
}

// Within one document the copy views the source's texts (neither node
// overwrites them) and shares its attribute array, which both then treat as
// read-only; from another document it copies them.
HtmlNode* Document::copyNode(const HtmlNode* from) {
  HtmlNode* to = allocateNode(from->kind(), from->tag(), from->ns());
  const bool sameDocument = &from->document() == this;
  if (sameDocument || isStaticTagName(from->data_, from->tag())) {
    // Marked as not owned, so that appending to the copy moves it to its own buffer instead of
    // writing behind the source's text.
    to->setDataView(from->data_, from->dataSize(), false, false);
  } else {
    to->SetData(from->data());
  }
  const AttributeList attributes = from->attributes();
  if (attributes.empty()) return to;
  if (sameDocument) {
    // Turns the array read-only for both nodes. This writes to the source's header although `from`
    // is const.
    from->attributeHeader().capacity = 0;
    to->attributes_ = from->attributes_;
    return to;
  }
  to->attributes_ = allocateAttributes(attributes.begin(), attributes.size(), attributes.size());
  // The entries were copied bytewise and still view the other document's memory, which may be
  // released first; each key and value is therefore copied into this arena.
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    to->attributes_[i].key = copyText(attributes[i].key);
    to->attributes_[i].value = copyText(attributes[i].value);
  }
  return to;
}

// Copies the subtree and returns it detached. The walk uses parent and sibling links instead of
// recursion, so deep trees need no call stack.
HtmlNode* Document::CloneNode(const HtmlNode* source) {
  if (source == nullptr) return nullptr;
  HtmlNode* copyRoot = copyNode(source);
  // Walk the source in document order, keeping the copy of the current
  // source node's parent in step.
  const HtmlNode* from = source;
  HtmlNode* to = copyRoot;
  while (true) {
    if (from->firstChild() != nullptr) {
      from = from->firstChild();
      HtmlNode* child = copyNode(from);
      to->AppendChild(child);
      to = child;
      continue;
    }
    // Climbs until a sibling is left to visit. In a p holding b (with a text) and i, the walk goes
    // from the text up to b, finds i, and appends its copy to the copy of p. Stopping at `source`
    // keeps the source's own siblings out.
    while (from != source && from->nextSibling() == nullptr) {
      from = from->parent();
      to = to->parent();
    }
    if (from == source) break;
    from = from->nextSibling();
    HtmlNode* sibling = copyNode(from);
    to->parent()->AppendChild(sibling);
    to = sibling;
  }
  return copyRoot;
}

HtmlNode* FindFirstElement(const HtmlNode* root, Tag tag) {
  // Starts with the node after `root`, so `root` itself is not a candidate.
  for (HtmlNode* node = NextInTree(root, root); node != nullptr; node = NextInTree(node, root)) {
    if (node->IsHtml(tag)) return node;
  }
  return nullptr;
}

}  // namespace zarn::html

#include "libraries/markup/html/node/node.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <new>

namespace zarn::html {
namespace {

struct TagEntry {
  std::string_view name;
  Tag tag;
};

constexpr std::array kTags = {
#define X(code, name) TagEntry{name, Tag::code},
#include "libraries/markup/html/node/tags.def"
#undef X
};

}  // namespace

Tag LookupTag(std::string_view name) {
  auto it = std::lower_bound(kTags.begin(), kTags.end(), name,
                             [](const TagEntry& e, std::string_view n) { return e.name < n; });
  if (it != kTags.end() && it->name == name) return it->tag;
  return Tag::Unknown;
}

std::string_view TagName(Tag tag) {
  const auto index = static_cast<std::size_t>(tag);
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

HtmlNode::HtmlNode(Document* document, NodeKind kind, Tag tag, Namespace ns, std::string_view data)
    : kind_(kind),
      tag_(tag),
      ns_(ns),
      document_(document),
      data_(data, document->resource()),
      attributes_(document->resource()) {}

void HtmlNode::AppendChild(HtmlNode* child) { InsertBefore(child, nullptr); }

void HtmlNode::InsertBefore(HtmlNode* child, HtmlNode* reference) {
  assert(child != nullptr && child->IsDetached());
  assert(child->document_ == document_);
  assert(reference == nullptr || reference->parent_ == this);
  child->parent_ = this;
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
  if (reference->prevSibling_ != nullptr) {
    reference->prevSibling_->nextSibling_ = child;
  } else {
    firstChild_ = child;
  }
  reference->prevSibling_ = child;
}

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
  child->parent_ = nullptr;
  child->prevSibling_ = nullptr;
  child->nextSibling_ = nullptr;
}

void HtmlNode::Detach() {
  if (parent_ != nullptr) parent_->RemoveChild(this);
}

const Attribute* HtmlNode::FindAttribute(std::string_view key) const {
  for (const Attribute& attribute : attributes_) {
    if (attribute.key == key) return &attribute;
  }
  return nullptr;
}

std::optional<std::string_view> HtmlNode::AttributeValue(std::string_view key) const {
  const Attribute* attribute = FindAttribute(key);
  if (attribute == nullptr) return std::nullopt;
  return std::string_view(attribute->value);
}

std::string_view HtmlNode::AttributeOr(std::string_view key, std::string_view fallback) const {
  const Attribute* attribute = FindAttribute(key);
  return attribute == nullptr ? fallback : std::string_view(attribute->value);
}

void HtmlNode::AppendAttribute(std::string_view key, std::string_view value, AttributeNamespace ns) {
  attributes_.emplace_back(ns, key, value);
}

std::size_t HtmlNode::RemoveAttributes(std::string_view key) {
  const auto end = std::remove_if(attributes_.begin(), attributes_.end(),
                                  [key](const Attribute& a) { return a.key == key; });
  const auto removed = static_cast<std::size_t>(attributes_.end() - end);
  attributes_.erase(end, attributes_.end());
  return removed;
}

bool HtmlNode::RemoveFirstAttribute(std::string_view key) {
  for (auto it = attributes_.begin(); it != attributes_.end(); ++it) {
    if (it->key == key) {
      attributes_.erase(it);
      return true;
    }
  }
  return false;
}

Document::Document() : root_(allocate(NodeKind::Document, Tag::Unknown, Namespace::Html, {})) {}

// Nodes are not destroyed one by one: all their memory (texts and attribute
// lists included) comes from the arena, which is released here at once.
Document::~Document() = default;

HtmlNode* Document::allocate(NodeKind kind, Tag tag, Namespace ns, std::string_view data) {
  void* memory = arena_.allocate(sizeof(HtmlNode), alignof(HtmlNode));
  return new (memory) HtmlNode(this, kind, tag, ns, data);
}

HtmlNode* Document::CreateElement(std::string_view name, Namespace ns) {
  return allocate(NodeKind::Element, LookupTag(name), ns, name);
}

HtmlNode* Document::CreateElement(std::string_view name, Tag tag, Namespace ns) {
  return allocate(NodeKind::Element, tag, ns, name);
}

HtmlNode* Document::CreateText(std::string_view text) {
  return allocate(NodeKind::Text, Tag::Unknown, Namespace::Html, text);
}

HtmlNode* Document::CreateComment(std::string_view text) {
  return allocate(NodeKind::Comment, Tag::Unknown, Namespace::Html, text);
}

HtmlNode* Document::CreateDoctype(std::string_view name) {
  return allocate(NodeKind::Doctype, Tag::Unknown, Namespace::Html, name);
}

HtmlNode* Document::CreateNode(NodeKind kind, std::string_view data) {
  return allocate(kind, Tag::Unknown, Namespace::Html, data);
}

HtmlNode* Document::CloneNode(const HtmlNode* source) {
  if (source == nullptr) return nullptr;
  auto copyOne = [this](const HtmlNode* from) {
    HtmlNode* to = allocate(from->kind(), from->tag(), from->ns(), from->data());
    to->attributes_.reserve(from->attributes_.size());
    for (const Attribute& attribute : from->attributes_) {
      to->attributes_.emplace_back(attribute.ns, attribute.key, attribute.value);
    }
    return to;
  };
  HtmlNode* copyRoot = copyOne(source);
  // Walk the source in document order, keeping the copy of the current
  // source node's parent in step.
  const HtmlNode* from = source;
  HtmlNode* to = copyRoot;
  while (true) {
    if (from->firstChild() != nullptr) {
      from = from->firstChild();
      HtmlNode* child = copyOne(from);
      to->AppendChild(child);
      to = child;
      continue;
    }
    while (from != source && from->nextSibling() == nullptr) {
      from = from->parent();
      to = to->parent();
    }
    if (from == source) break;
    from = from->nextSibling();
    HtmlNode* sibling = copyOne(from);
    to->parent()->AppendChild(sibling);
    to = sibling;
  }
  return copyRoot;
}

HtmlNode* NextInTree(const HtmlNode* node, const HtmlNode* root, bool skipChildren) {
  if (!skipChildren && node->firstChild() != nullptr) return node->firstChild();
  while (node != root) {
    if (node->nextSibling() != nullptr) return node->nextSibling();
    node = node->parent();
    if (node == nullptr) return nullptr;
  }
  return nullptr;
}

HtmlNode* FindFirstElement(const HtmlNode* root, Tag tag) {
  for (HtmlNode* node = NextInTree(root, root); node != nullptr; node = NextInTree(node, root)) {
    if (node->IsHtml(tag)) return node;
  }
  return nullptr;
}

}  // namespace zarn::html

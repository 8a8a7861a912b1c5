// Reading: libyaml events into a Document. Aliases become shared node ids;
// the builder tracks for every node its size and height with aliases
// expanded, so that a small input cannot describe a huge or deep tree.
#include "libraries/utilities/yaml/yaml.h"

#include <yaml.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "libraries/utilities/text/hash.h"

namespace zarn::yaml {

// Scalar values and tags share one byte table, while a collection's `first` and `size` index
// `children_` instead. Without the kind check a list's child range would be read as byte offsets.
// The view points into this document's text, so it must not be used after the document is gone.
std::string_view Document::Value(NodeId node) const {
  const Node& n = nodes_[node];
  if (n.kind != NodeKind::Scalar) return {};
  return std::string_view(text_).substr(n.first, n.size);
}

// Needs no kind check, because the tag range has fields of its own for every kind of node. An
// untagged node keeps 0 and 0, which gives an empty view even when the text table is empty.
std::string_view Document::Tag(NodeId node) const {
  const Node& n = nodes_[node];
  return std::string_view(text_).substr(n.tagFirst, n.tagSize);
}

std::span<const NodeId> Document::Children(NodeId node) const {
  const Node& n = nodes_[node];
  // A scalar's `first` and `size` are byte offsets into `text_`, not positions in `children_`, so
  // they must not reach the subspan below.
  if (n.kind == NodeKind::Scalar) return {};
  return std::span<const NodeId>(children_).subspan(n.first, n.size);
}

Error ErrorAt(Mark mark, std::string_view message) {
  std::string text = "yaml: line ";
  text += std::to_string(mark.line);
  text += " column ";
  text += std::to_string(mark.column);
  text += ": ";
  text += message;
  return Error(std::move(text));
}

namespace {

// Node ids, text offsets and child positions are stored in 32 bits. Every table that grows is
// checked against this bound before the narrowing casts.
constexpr std::uint32_t kMaxIndex = std::numeric_limits<std::uint32_t>::max();

// libyaml counts lines and columns from 0, a Mark counts them from 1.
Mark markOf(const yaml_mark_t& mark) { return {mark.line + 1, mark.column + 1}; }

std::string_view kindName(NodeKind kind) {
  switch (kind) {
    case NodeKind::Scalar:
      return "a scalar";
    case NodeKind::Sequence:
      return "a sequence";
    case NodeKind::Mapping:
      return "a mapping";
  }
  return "a node";
}

ScalarStyle styleOf(yaml_scalar_style_t style) {
  switch (style) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE:
      return ScalarStyle::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
      return ScalarStyle::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE:
      return ScalarStyle::Literal;
    case YAML_FOLDED_SCALAR_STYLE:
      return ScalarStyle::Folded;
    default:
      return ScalarStyle::Plain;
  }
}

// Line and column of a byte offset, for the reader's errors (which carry an
// offset only). Columns count characters, as libyaml's marks do.
Mark markAtOffset(std::string_view text, std::size_t offset) {
  // An offset past the end is clamped, so the loop stays inside the text and the mark falls just
  // behind the last character.
  offset = std::min(offset, text.size());
  Mark mark{1, 1};
  for (std::size_t i = 0; i < offset; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      ++mark.line;
      mark.column = 1;
    } else if ((byte & 0xC0) != 0x80) {
      ++mark.column;
    }
  }
  return mark;
}

// Turns the parser's error state into one message. Reader errors carry only a byte offset, so
// their position is counted from the text; the others have a mark. Where libyaml gives a context,
// such as "while parsing a flow sequence", it follows in parentheses with its own position.
Error parserError(const yaml_parser_t& parser, std::string_view text) {
  if (parser.error == YAML_MEMORY_ERROR) return Error("yaml: out of memory");
  const std::string problem = parser.problem != nullptr ? parser.problem : "unknown error";
  if (parser.error == YAML_READER_ERROR) return ErrorAt(markAtOffset(text, parser.problem_offset), problem);
  std::string message = problem;
  if (parser.context != nullptr) {
    const Mark context = markOf(parser.context_mark);
    message += " (";
    message += parser.context;
    message += " at line " + std::to_string(context.line) + " column " + std::to_string(context.column) + ")";
  }
  return ErrorAt(markOf(parser.problem_mark), message);
}

// Owns one libyaml event and frees its strings on every way out of a loop turn. Whatever must
// outlive the turn (values, tags, anchor names) has to be copied before then. Copying is deleted
// since two owners would free the same strings.
class Event {
 public:
  // A zeroed event is one that yaml_event_delete accepts, so the destructor may run even if no
  // event was ever parsed into it.
  Event() { std::memset(&event_, 0, sizeof event_); }
  ~Event() { yaml_event_delete(&event_); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  yaml_event_t* get() { return &event_; }
  const yaml_event_t& operator*() const { return event_; }

 private:
  yaml_event_t event_;
};

// Owns the libyaml parser. Initialization can fail for lack of memory, so `ok()` has to be checked
// before `get()` is used; the destructor deletes only a parser that was initialized.
class Parser {
 public:
  Parser() : ok_(yaml_parser_initialize(&parser_) != 0) {}
  ~Parser() {
    if (ok_) yaml_parser_delete(&parser_);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  bool ok() const { return ok_; }
  yaml_parser_t& get() { return parser_; }

 private:
  yaml_parser_t parser_;
  bool ok_;
};

}  // namespace

// Builds a Document from events. Open collections are a stack of frames;
// the children of open collections wait on one shared stack and move to the
// document's child table when their collection ends.
class DocumentBuilder {
 public:
  explicit DocumentBuilder(std::string_view text) : text_(text) {}

  // Pulls events one at a time until the stream ends, and the first error ends the build. Call it
  // once per builder, since the finished document is moved out at the end. libyaml reads the input
  // in place, so the text must stay alive during the call; the document holds copies and does not
  // need it afterwards.
  Result<Document> Build() {
    Parser parser;
    if (!parser.ok()) return std::unexpected(Error("yaml: out of memory"));
    yaml_parser_set_input_string(&parser.get(), reinterpret_cast<const unsigned char*>(text_.data()),
                                 text_.size());
    // UTF-16 is read when a byte order mark says so (libyaml turns it into
    // UTF-8 scalars); anything else is UTF-8.
    if (!text_.starts_with("\xFF\xFE") && !text_.starts_with("\xFE\xFF")) {
      // Has to come before the first parse call, because libyaml settles the encoding when it
      // first reads input.
      yaml_parser_set_encoding(&parser.get(), YAML_UTF8_ENCODING);
    }
    // Scalars take at most the input's bytes; a data file has about one node
    // per 16 bytes. Reserving spares the copies of growing tables.
    document_.text_.reserve(text_.size());
    document_.nodes_.reserve(text_.size() / 16);
    document_.children_.reserve(text_.size() / 16);
    size_.reserve(text_.size() / 16);
    height_.reserve(text_.size() / 16);
    while (true) {
      Event event;
      if (yaml_parser_parse(&parser.get(), event.get()) == 0) {
        return std::unexpected(parserError(parser.get(), text_));
      }
      if ((*event).type == YAML_STREAM_END_EVENT) break;
      if (Status status = handle(*event); !status) return std::unexpected(status.error());
    }
    return std::move(document_);
  }

 private:
  // A collection whose end has not been seen yet. `childStart` is an index into `pending_`, not an
  // iterator, because that vector may reallocate while children arrive. `size` and `height` start
  // at 1 for the collection itself and grow in `attach`.
  struct Open {
    NodeId node;
    std::size_t childStart;
    std::string anchor;
    std::uint64_t size = 1;
    std::size_t height = 1;
  };

  Status handle(const yaml_event_t& event) {
    const Mark mark = markOf(event.start_mark);
    switch (event.type) {
      case YAML_DOCUMENT_START_EVENT:
        // Only a document start event raises the count, so a stream without any document passes
        // and leaves the node table empty.
        if (++documents_ > 1) return std::unexpected(ErrorAt(mark, "more than one document"));
        return Ok();
      case YAML_ALIAS_EVENT:
        return alias(reinterpret_cast<const char*>(event.data.alias.anchor), mark);
      case YAML_SCALAR_EVENT: {
        const auto& scalar = event.data.scalar;
        auto node = newNode(NodeKind::Scalar, mark, scalar.tag);
        if (!node) return std::unexpected(node.error());
        // This reference stays valid below because `storeText` grows the text table only, never
        // the node table.
        Document::Node& n = document_.nodes_[*node];
        n.style = styleOf(scalar.style);
        // The length comes from the event rather than from strlen, because a double-quoted scalar
        // may contain a zero byte through an escape.
        if (Status stored =
                storeText(reinterpret_cast<const char*>(scalar.value), scalar.length, n.first, n.size);
            !stored) {
          return stored;
        }
        // `size_` and `height_` run parallel to the node table, so each new node pushes exactly
        // one entry to both before another node is made.
        size_.push_back(1);
        height_.push_back(0);
        // An anchor name used again replaces the earlier entry. Aliases already attached hold node
        // ids and keep pointing to the earlier node.
        if (scalar.anchor != nullptr) anchors_[reinterpret_cast<const char*>(scalar.anchor)] = *node;
        return attach(*node, mark, false);
      }
      case YAML_SEQUENCE_START_EVENT:
        return open(NodeKind::Sequence, mark, event.data.sequence_start.tag,
                    event.data.sequence_start.anchor);
      case YAML_MAPPING_START_EVENT:
        return open(NodeKind::Mapping, mark, event.data.mapping_start.tag, event.data.mapping_start.anchor);
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        return close();
      // The start of the stream and the end of a document carry nothing to store.
      default:
        return Ok();
    }
  }

  Result<NodeId> newNode(NodeKind kind, Mark mark, const unsigned char* tag) {
    // Checked before the push, so that the new id, which is the table's old size, fits a NodeId.
    if (document_.nodes_.size() >= kMaxIndex) return std::unexpected(ErrorAt(mark, "document too large"));
    Document::Node node;
    node.kind = kind;
    node.line = static_cast<std::uint32_t>(std::min<std::size_t>(mark.line, kMaxIndex));
    node.column = static_cast<std::uint32_t>(std::min<std::size_t>(mark.column, kMaxIndex));
    if (tag != nullptr) {
      const char* chars = reinterpret_cast<const char*>(tag);
      if (Status stored = storeText(chars, std::strlen(chars), node.tagFirst, node.tagSize); !stored) {
        return std::unexpected(stored.error());
      }
    }
    document_.nodes_.push_back(node);
    return static_cast<NodeId>(document_.nodes_.size() - 1);
  }

  Status storeText(const char* chars, std::size_t length, std::uint32_t& first, std::uint32_t& size) {
    // The sum bounds both numbers, so neither the offset nor the length is cut by the casts.
    if (document_.text_.size() + length >= kMaxIndex)
      return std::unexpected(Error("yaml: document too large"));
    first = static_cast<std::uint32_t>(document_.text_.size());
    size = static_cast<std::uint32_t>(length);
    document_.text_.append(chars, length);
    return Ok();
  }

  // Creates the node and its frame but does not attach it to the parent. That waits for `close`,
  // when its size and height are final.
  Status open(NodeKind kind, Mark mark, const unsigned char* tag, const unsigned char* anchor) {
    // The root counts as level 1: with 999 collections open one more is accepted, with 1000 open
    // it is refused.
    if (open_.size() + 1 > kMaxDepth) {
      return std::unexpected(ErrorAt(mark, "nesting deeper than " + std::to_string(kMaxDepth) + " levels"));
    }
    auto node = newNode(kind, mark, tag);
    if (!node) return std::unexpected(node.error());
    size_.push_back(1);
    height_.push_back(1);
    // Children of this collection will start at the current end of `pending_`; everything below
    // belongs to collections further out.
    Open frame{*node, pending_.size(), {}};
    if (anchor != nullptr) frame.anchor = reinterpret_cast<const char*>(anchor);
    open_.push_back(std::move(frame));
    return Ok();
  }

  // Finishes the innermost open collection, relying on libyaml to pair every end event with a
  // start. For [1, [2, 3]] `pending_` holds 1, 2, 3 when the inner list ends, with `childStart` 1.
  // Nodes 2 and 3 move to the child table, `pending_` shrinks to 1, and `attach` then appends the
  // inner list as the outer one's second child.
  Status close() {
    Open frame = std::move(open_.back());
    open_.pop_back();
    Document::Node& n = document_.nodes_[frame.node];
    if (n.kind == NodeKind::Mapping) {
      // Merging rewrites the pending entries, so it must run before they are counted and copied.
      if (Status merged = mergeKeys(frame.childStart); !merged) return merged;
    }
    const std::size_t count = pending_.size() - frame.childStart;
    if (document_.children_.size() + count >= kMaxIndex) {
      return std::unexpected(ErrorAt({n.line, n.column}, "document too large"));
    }
    n.first = static_cast<std::uint32_t>(document_.children_.size());
    n.size = static_cast<std::uint32_t>(count);
    document_.children_.insert(document_.children_.end(), pending_.begin() + frame.childStart,
                               pending_.end());
    // Must happen before `attach`, which pushes this node onto the same stack as a child of the
    // parent.
    pending_.resize(frame.childStart);
    if (n.kind == NodeKind::Mapping) {
      // Reads the keys back through `Children`, so the node's range has to be set by now. Merged
      // entries are checked along with the mapping's own.
      if (Status keys = checkKeys(frame.node); !keys) return keys;
    }
    size_[frame.node] = frame.size;
    height_[frame.node] = frame.height;
    // The anchor is registered only now. An alias inside the collection therefore cannot find it,
    // which keeps a node from becoming its own descendant.
    if (!frame.anchor.empty()) anchors_[frame.anchor] = frame.node;
    return attach(frame.node, {n.line, n.column}, false);
  }

  Status alias(const char* anchor, Mark mark) {
    const auto found = anchors_.find(anchor);
    if (found == anchors_.end()) {
      // Only chooses the clearer message: an anchor that belongs to a still open collection means
      // the alias is recursive.
      for (const Open& frame : open_) {
        if (frame.anchor == anchor) {
          return std::unexpected(ErrorAt(mark, std::string("alias *") + anchor + " inside its own anchor"));
        }
      }
      return std::unexpected(ErrorAt(mark, std::string("unknown anchor ") + anchor));
    }
    return attach(found->second, mark, true);
  }

  // Adds a finished node to the open collection (or makes it the root).
  Status attach(NodeId node, Mark mark, bool isAlias) {
    if (isAlias) {
      // Charges the whole expanded subtree each time. With a = [1, 2, 3] (size 4), b = [*a, *a]
      // adds 8 and has size 9, and two aliases to b add 18 more. The total grows as fast as the
      // expanded tree, although the tables stay small.
      aliasNodes_ += size_[node];
      if (aliasNodes_ > kMaxNodes) {
        return std::unexpected(
            ErrorAt(mark, "aliases expand to more than " + std::to_string(kMaxNodes) + " nodes"));
      }
      // Inside 999 open collections an alias to a flat list (height 1) just fits, while one to a
      // list of lists (height 2) is refused.
      if (open_.size() + height_[node] > kMaxDepth) {
        return std::unexpected(
            ErrorAt(mark, "alias nests deeper than " + std::to_string(kMaxDepth) + " levels when expanded"));
      }
    }
    if (open_.empty()) {
      document_.root_ = node;
      return Ok();
    }
    Open& parent = open_.back();
    parent.size += size_[node];
    parent.height = std::max(parent.height, height_[node] + 1);
    pending_.push_back(node);
    return Ok();
  }

  // A merge key: a plain "<<" without a tag, or one tagged !!merge.
  bool isMergeKey(NodeId key) const {
    if (document_.Kind(key) != NodeKind::Scalar || document_.Value(key) != "<<") return false;
    const std::string_view tag = document_.Tag(key);
    // A quoted "<<", or one tagged as a string, stays an ordinary key.
    return tag == "tag:yaml.org,2002:merge" || (tag.empty() && document_.Style(key) == ScalarStyle::Plain);
  }

  // Replaces the merge keys among the pending keys and values from `start`
  // on by the entries of the mappings they name, as YAML 1.1 readers do:
  // the mapping's own keys win, and of the merged mappings the earlier one
  // in a list wins.
  Status mergeKeys(std::size_t start) {
    std::size_t merges = 0;
    std::size_t mergeAt = 0;
    for (std::size_t i = start; i + 1 < pending_.size(); i += 2) {
      if (!isMergeKey(pending_[i])) continue;
      // Two merge keys in one mapping are an error; several sources have to be given as a list
      // under a single key.
      if (++merges > 1) return std::unexpected(ErrorAt(document_.MarkOf(pending_[i]), "duplicate key <<"));
      mergeAt = i;
    }
    if (merges == 0) return Ok();
    const NodeId value = pending_[mergeAt + 1];
    std::vector<NodeId> sources;
    // The value was closed earlier, or is an alias to a finished node, so its children are in the
    // table and its own merge keys are already replaced.
    if (document_.Kind(value) == NodeKind::Sequence) {
      const std::span<const NodeId> items = document_.Children(value);
      sources.assign(items.begin(), items.end());
    } else {
      sources.push_back(value);
    }
    std::vector<NodeId> entries;
    entries.reserve(pending_.size() - start);
    std::unordered_set<std::string_view, text::SeededHash> seen;
    for (std::size_t i = start; i + 1 < pending_.size(); i += 2) {
      if (i == mergeAt) continue;
      entries.push_back(pending_[i]);
      entries.push_back(pending_[i + 1]);
      // Own entries are kept even when a key repeats or is not a scalar, so that `checkKeys` still
      // reports them.
      if (document_.Kind(pending_[i]) == NodeKind::Scalar) seen.insert(document_.Value(pending_[i]));
    }
    for (const NodeId source : sources) {
      if (document_.Kind(source) != NodeKind::Mapping) {
        return std::unexpected(
            ErrorAt(document_.MarkOf(source), "a merge key << needs a mapping or a list of mappings"));
      }
      const std::span<const NodeId> children = document_.Children(source);
      for (std::size_t k = 0; k + 1 < children.size(); k += 2) {
        // The first mapping to bring a key keeps it. {a: 1, <<: [{a: 2, b: 3}, {b: 4, c: 5}]}
        // becomes a: 1, b: 3, c: 5, own entries first.
        if (!seen.insert(document_.Value(children[k])).second) continue;
        entries.push_back(children[k]);
        entries.push_back(children[k + 1]);
      }
    }
    pending_.resize(start);
    pending_.insert(pending_.end(), entries.begin(), entries.end());
    return Ok();
  }

  // Keys must be scalars, unique by their text. Small mappings compare pairs;
  // larger ones sort the keys once.
  Status checkKeys(NodeId mapping) {
    const std::span<const NodeId> children = document_.Children(mapping);
    keys_.clear();
    for (std::size_t i = 0; i < children.size(); i += 2) {
      const NodeId key = children[i];
      if (document_.Kind(key) != NodeKind::Scalar) {
        return std::unexpected(
            ErrorAt(document_.MarkOf(key),
                    "a mapping key must be a scalar, not " + std::string(kindName(document_.Kind(key)))));
      }
      // The views point into the document's text, which does not grow while the keys are compared.
      // The position kept with each is that of the key among the children.
      keys_.push_back({document_.Value(key), i});
    }
    // The number of children serves as "none found", since no key has that position.
    std::size_t duplicate = children.size();
    // Both branches find the same key, the earliest one in the document that repeats another. Keys
    // x, y, y, x give the second y, at child position 4, not the second x at 6.
    if (keys_.size() <= 8) {
      for (std::size_t a = 1; a < keys_.size() && duplicate == children.size(); ++a) {
        for (std::size_t b = 0; b < a; ++b) {
          if (keys_[a].first == keys_[b].first) {
            duplicate = keys_[a].second;
            break;
          }
        }
      }
    } else {
      // Stability keeps equal keys in document order, so of two equal neighbours the right one is
      // the repetition.
      std::stable_sort(keys_.begin(), keys_.end(),
                       [](const auto& x, const auto& y) { return x.first < y.first; });
      for (std::size_t a = 1; a < keys_.size(); ++a) {
        if (keys_[a].first == keys_[a - 1].first) duplicate = std::min(duplicate, keys_[a].second);
      }
    }
    if (duplicate == children.size()) return Ok();
    const NodeId key = children[duplicate];
    return std::unexpected(
        ErrorAt(document_.MarkOf(key), "duplicate key " + std::string(document_.Value(key))));
  }

  std::string_view text_;
  Document document_;
  std::vector<Open> open_;
  std::vector<NodeId> pending_;
  // Per node, aliases expanded: its number of nodes, and its levels of
  // collections (0 for a scalar).
  std::vector<std::uint64_t> size_;
  std::vector<std::size_t> height_;
  std::unordered_map<std::string, NodeId, text::SeededHash, std::equal_to<>> anchors_;
  // Scratch space for `checkKeys`, kept as a member so that its memory is reused from mapping to
  // mapping.
  std::vector<std::pair<std::string_view, std::size_t>> keys_;
  // Sum of the expanded sizes of all aliases attached so far, over the whole document.
  std::uint64_t aliasNodes_ = 0;
  int documents_ = 0;
};

Result<Document> Parse(std::string_view text) { return DocumentBuilder(text).Build(); }

}  // namespace zarn::yaml

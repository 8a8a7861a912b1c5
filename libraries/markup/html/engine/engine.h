// The template engine: evaluates the directive attributes ("data-" followed
// by a directive name) of an HTML tree against a dataset and changes the
// tree in place.
//
// Ownership: the dataset map is shared, not owned. The caller that built it,
// the engine's transformer and the engines made for repeated copies all work
// on the one map; repetition adds its loop entry and takes it out again, so
// after processing the map is as it was. Nodes handed to the engine belong to
// their Document; copies made for repetition live in the same Document.
//
// Errors: every failure is appended to the error list and processing goes
// on; nothing is thrown and nothing is printed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/markup/html/node/node.h"
#include "libraries/utilities/data/transformer.h"
#include "libraries/utilities/error/error.h"
#include "libraries/utilities/value/data-value.h"

namespace zarn::engine {

inline constexpr std::string_view kAttributePrefix = "data-";

// How deeply engines for repeated copies may nest (a repeat inside a
// repeated element inside ...). Parsed templates never reach it, as the
// parser caps the depth of elements at the same number; it keeps hand-built
// trees from exhausting the call stack.
inline constexpr std::size_t kMaxRepeatNesting = 512;

class Engine {
 public:
  // Prefix "data-", no errors, no log node, a transformer over `dataset`.
  explicit Engine(DataValue::Dataset dataset);
  Engine(Engine&&) noexcept;
  Engine& operator=(Engine&&) noexcept;
  ~Engine();

  // Parses the template `reader` (a whole document when it begins with
  // "<!DOCTYPE html" or "<html", after any leading comments; a fragment
  // otherwise), processes it and appends the result to `writer`. For a fragment only the content of the
  // body is written (or the rows of a table, or the cells of a row, when the
  // fragment is made of those). When the fragment's content cannot be found
  // an error is recorded and nothing is written.
  Engine& ProcessHtml(std::string& writer, std::string_view reader);
  // ProcessHtml over a template text that the engine takes and frees as soon
  // as it is parsed, so that the text and its tree are not held at once.
  Engine& ProcessTemplate(std::string& writer, std::string reader);

  // Processes the subtree of `node` in place: ProcessNode(node), then a
  // second walk over its children, which reaches what the first one could
  // not (children moved out by removetag, directives written by attributes,
  // children of an element whose repeat did not run). Does nothing for null.
  void ProcessNodes(html::HtmlNode* node);
  // ProcessElement for an element or the document node; nothing otherwise.
  void ProcessNode(html::HtmlNode* node);
  // Runs the directives of one element (in the order of its attributes as
  // they stand when it starts), then walks its children unless a repeat ran.
  void ProcessElement(html::HtmlNode* node);

  // Bounds the bytes that the document being processed may take (its
  // Footprint): once past them, processing stops where it stands,
  // OverBudget() is true and ProcessHtml writes nothing. Copies made for
  // repetition share the bound.
  Engine& SetMemoryLimit(std::size_t bytes);
  bool OverBudget() const { return budget_ != nullptr && budget_->exceeded; }

  std::string_view GetAttributePrefix() const { return attributePrefix_; }
  const std::vector<Error>& GetErrors() const { return errors_; }
  bool HasErrors() const { return !errors_.empty(); }
  // Whether a directive changed the tree in a way after which parsing its
  // serialisation might build a different tree (text where the parser would
  // not keep it, children moved up into a parent that parses them
  // otherwise, an attribute name the tokenizer would change, ...); false
  // while every change kept such a tree one. Copies count too.
  bool ChangesOnReparse() const { return changesOnReparse_; }
  // The element that last carried the debug directive, or null.
  const html::HtmlNode* LogNode() const { return logNode_; }

 private:
  Engine(DataValue::Dataset dataset, std::size_t nesting);

  // ProcessHtml; `owned`, when given, holds the text that `reader` views and
  // is released once the text is parsed.
  Engine& processTemplate(std::string& writer, std::string_view reader, std::string* owned);
  void walkNodes(html::HtmlNode* node);
  // Runs the directives of `element`; true when a repeat directive ran.
  bool dispatch(html::HtmlNode* element);
  // The result may view the dataset: it is used before the dataset changes.
  Result<data::Evaluated> evaluate(std::string_view expression);

  void processReplace(html::HtmlNode* element, std::string_view value);
  void processReplaceSelf(html::HtmlNode* element, std::string_view value);
  void processRemove(html::HtmlNode* element, std::string_view value);
  void processRemoveTag(html::HtmlNode* element, std::string_view value);
  void processCondition(html::HtmlNode* element, std::string_view value);
  void processAttributes(html::HtmlNode* element, std::string_view value);
  void removeNode(html::HtmlNode* node, std::string_view condition);
  // Notes a change after which the tree may not parse back alike.
  void noteChange(bool staysOnReparse) { changesOnReparse_ = changesOnReparse_ || !staysOnReparse; }
  void appendHideMarker(html::HtmlNode* node, std::string_view condition);
  void processRepeat(html::HtmlNode* element, std::string_view value);
  std::vector<Error> runNode(html::HtmlNode* element, const DataValue::Dataset& dataset,
                             const std::string& key, DataValue item, html::HtmlNode* nextSibling,
                             html::HtmlNode* parent);

  // A directive attribute as it stood when its element's dispatch began. The
  // texts view the document's arena, which keeps them while the directives
  // change the element's attribute list.
  struct PendingDirective {
    std::string_view key;
    std::string_view value;
    int directive = 0;
  };

  struct Budget {
    std::size_t limit = 0;
    bool exceeded = false;
  };
  // Whether the document of `node` is past the memory limit (noted for
  // good once it is).
  bool overBudget(const html::HtmlNode* node);

  std::string attributePrefix_;
  std::shared_ptr<Budget> budget_;  // null: no limit
  std::vector<Error> errors_;
  html::HtmlNode* logNode_ = nullptr;
  std::unique_ptr<data::Transformer> transformer_;
  std::size_t nesting_ = 0;                // 0 for a page's engine, n for a copy n repeats deep
  bool changesOnReparse_ = false;
  std::vector<PendingDirective> pending_;  // dispatch's buffers, kept for reuse
};

// An engine over the shared `dataset`.
Engine New(DataValue::Dataset dataset);

// Whether ProcessHtml takes `text` for a whole document: it begins with
// "<!DOCTYPE html" (followed by ">" or a space) or "<html", after any
// comments.
bool IsWholeDocument(std::string_view text);

// Drops the empty text nodes below `root`, which parsing the serialised tree
// would not make. False when the tree holds what parsing always makes anew
// (the copied content of a select's selectedcontent): then only a parse of
// its serialisation gives the tree that later steps expect.
bool SettleTree(html::HtmlNode& root);

}  // namespace zarn::engine

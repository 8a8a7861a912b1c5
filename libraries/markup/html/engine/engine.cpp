#include "libraries/markup/html/engine/engine.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <optional>
#include <utility>

#include "libraries/markup/html/engine/error.h"
#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/selector/selector.h"
#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/text/text.h"

namespace zarn::engine {
namespace {

using html::HtmlNode;

enum class Directive { Debug, Remove, Repeat, Replace, Condition, RemoveTag, Attributes, ReplaceSelf };

struct DirectiveName {
  std::string_view name;
  Directive directive;
};

constexpr std::array<DirectiveName, 8> kDirectives = {{
    {"debug", Directive::Debug},
    {"remove", Directive::Remove},
    {"repeat", Directive::Repeat},
    {"replace", Directive::Replace},
    {"condition", Directive::Condition},
    {"removetag", Directive::RemoveTag},
    {"attributes", Directive::Attributes},
    {"replace-self", Directive::ReplaceSelf},
}};

// The longest directive name. A non-ASCII character that maps to an ASCII
// letter in lower case takes at most three bytes, so longer names are none.
constexpr std::size_t kLongestName = 12;
constexpr std::size_t kLongestSpelling = 3 * kLongestName;

std::optional<Directive> lookupDirective(std::string_view name) {
  for (const DirectiveName& entry : kDirectives) {
    if (entry.name == name) return entry.directive;
  }
  return std::nullopt;
}

// The directive an attribute names: empty namespace, the prefix (compared
// exactly) and a directive name (compared in lower case).
std::optional<Directive> directiveOf(const html::Attribute& attribute, std::string_view prefix) {
  if (attribute.ns != html::AttributeNamespace::None) return std::nullopt;
  const std::string_view key = attribute.key;
  // Most attributes are no directive: their first byte tells.
  if (key.size() <= prefix.size() || key[0] != prefix[0] || !key.starts_with(prefix)) return std::nullopt;
  const std::string_view name = key.substr(prefix.size());
  if (name.size() > kLongestSpelling) return std::nullopt;
  // A longer name in ASCII alone is none ("data-zarn-reference" on most
  // elements of a prepared page).
  if (name.size() > kLongestName &&
      std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return std::nullopt;
  }
  std::array<char, kLongestSpelling> lower{};
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (static_cast<unsigned char>(c) >= 0x80) return lookupDirective(text::ToLower(name));
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return lookupDirective(std::string_view(lower.data(), name.size()));
}

bool isElementLike(const HtmlNode* node) { return node->IsElement() || node->IsDocument(); }

// The result selector of a fragment and the tags of its match that are cut
// off the serialised text.
struct FragmentForm {
  std::string_view selector = "body";
  std::string_view openTag = "<body>";
  std::string_view closeTag = "</body>";
};

}  // namespace

// A template is a whole document when it begins with "<!DOCTYPE html>" or
// "<html". Prepared pages of XHTML sites begin with a doctype that carries
// public and system identifiers, often after a comment (an XML declaration
// reads back as one), and would otherwise lose their head and doctype; so
// comments at the very start are passed over and "<!DOCTYPE html" may be
// followed by identifiers. Leading white space and other spellings still make
// a fragment.
bool IsWholeDocument(std::string_view text) {
  while (text.starts_with("<!--")) {
    const std::size_t end = text.find("-->", 4);
    if (end == std::string_view::npos) return false;
    text.remove_prefix(end + 3);
  }
  if (text.starts_with("<html")) return true;
  constexpr std::string_view kDoctype = "<!DOCTYPE html";
  if (!text.starts_with(kDoctype)) return false;
  const char next = text.size() > kDoctype.size() ? text[kDoctype.size()] : '\0';
  return next == '>' || next == ' ';
}

bool SettleTree(HtmlNode& root) {
  std::vector<HtmlNode*> empty;
  for (HtmlNode* node = root.firstChild(); node != nullptr; node = html::NextInTree(node, &root)) {
    if (node->IsText() && node->data().empty()) empty.push_back(node);
    if (node->IsHtml(html::Tag::Selectedcontent)) return false;
  }
  for (HtmlNode* node : empty) node->Detach();
  return true;
}

namespace {

// Wraps runs of table rows or cells into a table so that the parser keeps
// them, and says where the processed content is found again.
FragmentForm wrapFragment(std::string& text) {
  FragmentForm form;
  if (text.starts_with("<tr")) {
    text.insert(0, "<table>");
    form = {"table > tbody", "<tbody>", "</tbody>"};
  }
  if (text.ends_with("</tr>")) text += "</table>";
  if (text.starts_with("<td")) {
    text.insert(0, "<table><tr>");
    form = {"table > tbody > tr", "<tr>", "</tr>"};
  }
  if (text.ends_with("</td>")) text += "</tr></table>";
  return form;
}

}  // namespace

Engine::Engine(DataValue::Dataset dataset) : Engine(std::move(dataset), 0) {}

Engine::Engine(DataValue::Dataset dataset, std::size_t nesting)
    : attributePrefix_(kAttributePrefix),
      transformer_(data::NewTransformer(std::move(dataset))),
      nesting_(nesting) {}

Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;
Engine::~Engine() = default;

Engine New(DataValue::Dataset dataset) { return Engine(std::move(dataset)); }

Engine& Engine::ProcessHtml(std::string& writer, std::string_view reader) {
  return processTemplate(writer, reader, nullptr);
}

Engine& Engine::ProcessTemplate(std::string& writer, std::string reader) {
  return processTemplate(writer, reader, &reader);
}

Engine& Engine::processTemplate(std::string& writer, std::string_view reader, std::string* owned) {
  // The tree holds copies of the texts it needs.
  const auto release = [owned] {
    if (owned != nullptr) std::string().swap(*owned);
  };
  // A leading byte order mark is no content: decoding drops it.
  if (reader.starts_with("\xEF\xBB\xBF")) reader.remove_prefix(3);
  if (IsWholeDocument(reader)) {
    const auto document = html::ParseDocument(reader);
    // The page comes out about as long as its template; the room is taken
    // once the template's text is gone.
    const std::size_t expected = reader.size();
    release();
    writer.reserve(writer.size() + expected);
    ProcessNodes(document->root());
    // A tree past its memory limit is not written out: the page fails.
    if (!OverBudget()) html::Render(*document->root(), writer);
    return *this;
  }

  std::string text(text::TrimWhiteSpace(reader));
  release();
  const FragmentForm form = wrapFragment(text);
  const auto document = html::ParseDocument(text);
  std::string().swap(text);
  ProcessNodes(document->root());
  if (OverBudget()) return *this;

  auto selector = css::Selector::Compile(form.selector);
  if (!selector) {
    errors_.push_back(selector.error());
    return *this;
  }
  const HtmlNode* match = selector->MatchFirst(*document->root());
  if (match == nullptr) {
    // A text that begins like a row or a cell but is none (a track element,
    // say) is moved out of the table by the parser, which leaves no row.
    errors_.push_back(Error("no element matches the fragment selector " + std::string(form.selector)));
    return *this;
  }
  std::string rendered;
  html::Render(*match, rendered);
  std::string_view content = rendered;
  if (content.starts_with(form.openTag)) content.remove_prefix(form.openTag.size());
  if (content.ends_with(form.closeTag)) content.remove_suffix(form.closeTag.size());
  writer.append(content);
  return *this;
}

void Engine::ProcessNodes(HtmlNode* node) {
  if (node == nullptr) return;
  ProcessNode(node);
  walkNodes(node);
}

void Engine::ProcessNode(HtmlNode* node) {
  if (node != nullptr && isElementLike(node)) ProcessElement(node);
}

void Engine::ProcessElement(HtmlNode* node) {
  assert(node != nullptr);
  if (!isElementLike(node)) {
    errors_.push_back(UnsupportedTypeError{"Unsupported element type", node->kind()});
    return;
  }
  if (!dispatch(node)) walkNodes(node);
}

// Visits the children of `node` in document order, running the directives
// of every element met and then walking its children, unless a repeat ran
// on it. Each level notes the next sibling before the current child is
// processed, so a child that its directives detach does not end the walk,
// and nodes inserted in front of the noted sibling are not visited. The open
// levels are kept on an explicit stack: depth costs heap, not call stack.
void Engine::walkNodes(HtmlNode* node) {
  std::vector<HtmlNode*> next{node->firstChild()};
  while (!next.empty() && !OverBudget()) {
    HtmlNode* child = next.back();
    if (child == nullptr) {
      next.pop_back();
      continue;
    }
    next.back() = child->nextSibling();
    if (!isElementLike(child)) continue;
    if (!dispatch(child)) next.push_back(child->firstChild());
  }
}

bool Engine::dispatch(HtmlNode* element) {
  // The directives change the attribute list while they run; the loop runs
  // over the list as it stood, noted in a buffer that the engine keeps from
  // element to element: one engine never dispatches two elements at once
  // (repeated copies have engines of their own).
  std::size_t count = 0;
  for (const html::Attribute& attribute : element->attributes()) {
    if (auto directive = directiveOf(attribute, attributePrefix_)) {
      if (count == pending_.size()) pending_.emplace_back();
      pending_[count++] = {attribute.key, attribute.value, static_cast<int>(*directive)};
    }
  }
  if (count == 0) return false;

  bool repeated = false;
  for (std::size_t i = 0; i < count; ++i) {
    const PendingDirective& item = pending_[i];
    element->RemoveAttributes(item.key);
    const std::string_view value = item.value;
    switch (static_cast<Directive>(item.directive)) {
      case Directive::Debug:
        logNode_ = element;
        break;
      case Directive::Remove:
        processRemove(element, value);
        break;
      case Directive::Repeat:
        processRepeat(element, value);
        repeated = true;
        break;
      case Directive::Replace:
        processReplace(element, value);
        break;
      case Directive::Condition:
        processCondition(element, value);
        break;
      case Directive::RemoveTag:
        processRemoveTag(element, value);
        break;
      case Directive::Attributes:
        processAttributes(element, value);
        break;
      case Directive::ReplaceSelf:
        processReplaceSelf(element, value);
        break;
    }
    // Past the limit nothing more runs; the walk does not descend.
    if (overBudget(element)) return true;
  }
  return repeated;
}

Engine& Engine::SetMemoryLimit(std::size_t bytes) {
  budget_ = std::make_shared<Budget>(Budget{bytes, false});
  return *this;
}

bool Engine::overBudget(const HtmlNode* node) {
  if (budget_ == nullptr) return false;
  if (!budget_->exceeded && node->document().Footprint() > budget_->limit) budget_->exceeded = true;
  return budget_->exceeded;
}

Result<data::Evaluated> Engine::evaluate(std::string_view expression) {
  return transformer_->Evaluate(expression);
}

}  // namespace zarn::engine

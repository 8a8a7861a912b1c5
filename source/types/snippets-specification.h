// The snippets specification file of `html cut`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "libraries/utilities/error/error.h"

namespace zarn::types {

// An attribute set on every match of a selector before cutting.
struct Attributes {
  std::string Selector;  // selector
  std::string Name;      // name
  std::string Value;     // value
  friend bool operator==(const Attributes&, const Attributes&) = default;
};

// Every match of a selector replaced by the nodes of an HTML text.
struct ContentReplacement {
  std::string Selector;  // selector
  std::string Content;   // content
  friend bool operator==(const ContentReplacement&, const ContentReplacement&) = default;
};

struct Snippet {
  std::string Selector;                         // selector: first match is the snippet
  std::string Source;                           // source: the source HTML file
  std::string Destination;                      // destination: the snippet file
  std::vector<Attributes> Attribute;            // attribute
  std::vector<ContentReplacement> Replacement;  // replacement
  friend bool operator==(const Snippet&, const Snippet&) = default;
};

struct SnippetsSpecification {
  std::vector<types::Snippet> Snippet;  // snippet: cut in this order
  friend bool operator==(const SnippetsSpecification&, const SnippetsSpecification&) = default;
};

// Decodes a snippets specification. Unknown keys are ignored, missing or
// null keys are empty. Bad syntax, duplicate keys and values of the wrong
// shape are errors whose message carries the line and column.
Result<SnippetsSpecification> ReadSnippetsSpecification(std::string_view yaml);

}  // namespace zarn::types

// Fuzz target: parse the input as a fragment in a few contexts (body, a
// table, a select, a script, an svg element), put the nodes under a copy of
// the context and serialise it; then parse that serialisation as a fragment
// in the same context again. Crashes, leaks and hangs are the findings; the
// output is not compared, since a fragment's nodes may parse differently
// once they are written out (text that was split across contexts).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/markup/html/node/node.h"
#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/serializer/serializer.h"

namespace {

using zarn::html::Document;
using zarn::html::HtmlNode;

constexpr std::string_view kContextPage =
    "<!DOCTYPE html><html><head><title>t</title></head><body><div id=\"c\"></div>"
    "<table><tbody><tr><td>x</td></tr></tbody></table><select><option>o</option></select>"
    "<script>s</script><textarea>t</textarea><svg><g></g></svg><math><mi>m</mi></math>"
    "<template><p>t</p></template></body></html>";

// The context elements of the page: every element below body.
std::vector<const HtmlNode*> contexts(const Document& page) {
  std::vector<const HtmlNode*> found;
  const HtmlNode* body = zarn::html::FindFirstElement(page.root(), zarn::html::Tag::Body);
  for (const HtmlNode* node = body; node != nullptr; node = zarn::html::NextInTree(node, body)) {
    if (node->IsElement()) found.push_back(node);
  }
  return found;
}

std::string renderInContext(std::string_view input, const HtmlNode& context, Document& into) {
  HtmlNode* holder = into.CloneNode(&context);
  while (HtmlNode* child = holder->firstChild()) holder->RemoveChild(child);
  for (HtmlNode* node : zarn::html::ParseFragment(input, context, into)) holder->AppendChild(node);
  std::string out;
  zarn::html::RenderChildren(*holder, out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::unique_ptr<Document> page = zarn::html::ParseDocument(kContextPage);
  static const std::vector<const HtmlNode*> all = contexts(*page);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte picks the context so that every context gets the whole
  // range of inputs; the rest is the fragment.
  if (input.empty()) return 0;
  const HtmlNode& context = *all[static_cast<unsigned char>(input[0]) % all.size()];
  Document scratch;
  const std::string once = renderInContext(input.substr(1), context, scratch);
  renderInContext(once, context, scratch);
  return 0;
}

// Fuzz target: page generation's two ways to the finished page. The input,
// parsed and serialised, is a template; the engine renders it over a fixed
// dataset of awkward texts (end tags, comment openings, carriage returns,
// NUL, empty and blank texts, a list and booleans for the directives that
// take them). When generation would apply the modifications to the
// engine's tree itself, the result must equal, byte for byte, the
// modifications applied to a parse of the engine's output, with no
// modifications and with a fixed set whose selectors look at structure
// (table rows, empty elements, children of head and body). A mismatch
// traps.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "libraries/markup/html/engine/engine.h"
#include "libraries/markup/html/node/node.h"
#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/log/log.h"
#include "libraries/utilities/value/data-value.h"
#include "source/html/modifications.h"
#include "source/types/page-data.h"

namespace {

using zarn::DataValue;

DataValue::Dataset dataset() {
  auto map = std::make_shared<DataValue::Map>();
  DataValue::Map& d = *map;
  d["t0"] = DataValue::Text("");
  d["t1"] = DataValue::Text("</script><b>x</b>");
  d["t2"] = DataValue::Text("<!--<script>");
  d["t3"] = DataValue::Text(std::string("a\0b", 3));
  d["t4"] = DataValue::Text("\r\n");
  d["t5"] = DataValue::Text("\nline");
  d["t6"] = DataValue::Text("x & <y> \"q\" 'a'");
  d["t7"] = DataValue::Text("plain");
  d["t8"] = DataValue::Text(" \t ");
  d["t9"] = DataValue::Text("</style></textarea></title>");
  d["yes"] = DataValue::Boolean(true);
  d["no"] = DataValue::Boolean(false);
  d["list"] = DataValue::FromTextList({"one", "", "<i>"});
  d["none"] = DataValue::FromTextList({});
  return map;
}

zarn::types::PageData modifiedPage() {
  zarn::types::PageData page;
  page.Export = "page.html";
  page.Modifications.Remove = {"table > tr", "p:empty", "head > span", "i"};
  page.Modifications.Add = {{"tbody", "<tr><td>added</td></tr>"},
                            {"pre", "\nfirst"},
                            {"body > :first-child", "<b>x</b>"},
                            {"td:empty", "cell"}};
  page.Modifications.SetAttribute = {{"html > *", "class", "k"}, {":empty", "data-empty", "1"},
                                     {"tr:nth-child(2)", "class", "second"}};
  return page;
}

std::unique_ptr<zarn::html::Document> copyOf(const zarn::html::Document& source) {
  auto copy = std::make_unique<zarn::html::Document>();
  copy->SetMode(source.mode());
  for (const auto* child = source.root()->firstChild(); child != nullptr; child = child->nextSibling()) {
    copy->root()->AppendChild(copy->CloneNode(child));
  }
  return copy;
}

void compare(const zarn::types::PageData& page, const std::string& rendered, zarn::html::Document& tree) {
  const auto reparsed = zarn::generate::doModifications(page, rendered);
  const auto direct = zarn::generate::ModifyDocument(page, *tree.root());
  if (reparsed.has_value() != direct.has_value()) __builtin_trap();
  if (reparsed && *reparsed != *direct) {
    std::fprintf(stderr, "engine output:\n%s\nparsed again:\n%s\ndirect:\n%s\n", rendered.c_str(),
                 reparsed->c_str(), direct->c_str());
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::string> lines;
  static const bool quiet = (zarn::log::CaptureForTesting(&lines), true);
  (void)quiet;
  lines.clear();

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The template as a serialisation, as template preparation writes them;
  // it need not parse back (then generation always parses again).
  const std::string templateText = zarn::html::Render(*zarn::html::ParseDocument(input)->root());
  auto document = zarn::html::ParseDocument(templateText);
  const bool parsesBack = zarn::html::Render(*document->root()) == templateText;

  zarn::engine::Engine engine = zarn::engine::New(dataset());
  engine.ProcessNodes(document->root());
  const std::string rendered = zarn::html::Render(*document->root());
  if (!zarn::generate::ModifiableDirectly(parsesBack, engine, *document->root())) return 0;

  auto second = copyOf(*document);
  zarn::types::PageData plain;
  plain.Export = "page.html";
  compare(plain, rendered, *document);
  compare(modifiedPage(), rendered, *second);
  return 0;
}

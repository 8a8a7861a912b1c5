// Expressions that are one path command over plain text ("path:a.b.c") skip
// the scanner. These tests hold the shortcut to the scanned evaluation: a
// leading space or a trailing "|" changes nothing in the language but keeps
// an expression off the shortcut, so each expression is compared with those
// two spellings of itself.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "libraries/utilities/data/transformer.h"
#include "libraries/utilities/data/util.h"

namespace zarn::data {
namespace {

using Map = DataValue::Map;

DataValue text(std::string value) { return DataValue::Text(std::move(value)); }

// Keys that scan into several tokens (words, numbers, command words, single
// bytes), beside the sections of a page dataset.
DataValue::Dataset dataset() {
  auto d = std::make_shared<Map>();
  (*d)["lang"] = text("de");
  (*d)["text"] = DataValue::AnyMap(Map{
      {"chapter-1-gnu--26", DataValue::AnyMap(Map{{"text", text("Kapitel 1: eine lange Überschrift")}})},
      {"len", DataValue::AnyMap(Map{{"text", text("Länge")}})},
      {"x_1", DataValue::AnyMap(Map{{"text", text("x")}})},
  });
  (*d)["translations"] =
      DataValue::TextMap(Map{{"t1", DataValue::FromTextTextMap({{"content", R"({"a":"b"})"}})}});
  (*d)["path"] = text("a key that is a command word");
  (*d)["é€\\+"] = text("odd bytes");
  (*d)["1e5"] = DataValue::Integer(5);
  (*d)["nothing"] = DataValue::Null();
  (*d)["list"] = DataValue::FromList({DataValue::AnyMap(Map{{"b", text("first")}}), DataValue::Null()});
  (*d)["words"] = DataValue::FromTextList({"a", "b"});
  return d;
}

std::string describe(const Result<DataValue>& result) {
  if (!result) return "error " + result.error().message;
  if (result->kind() == DataValue::Kind::Dataset) return "dataset";
  return std::string(kindName(*result)) + " " + ToText(*result);
}

std::string describe(Result<Evaluated> result) {
  if (!result) return "error " + result.error().message;
  // The kind and text read from the result agree with the value taken.
  const std::string viewedText = result->IsText() ? std::string(result->Text()) : "";
  const bool isText = result->IsText();
  std::string described = describe(Result<DataValue>(result->Take()));
  if (isText) {
    EXPECT_EQ(described, "string " + viewedText);
  }
  return described;
}

// Each evaluation in three spellings, each spelling by a transformer of its
// own, so that the collected errors can be compared as well.
class Spellings {
 public:
  explicit Spellings(const DataValue::Dataset& d) : plain_(d), spaced_(d), piped_(d) {}

  // The described result, after checking that all spellings and both
  // operations agree. An open quote would swallow the trailing "|", so that
  // spelling is left out for expressions with a quote.
  std::string Check(const std::string& expression) {
    const std::string plain = describe(plain_.Transform(expression));
    EXPECT_EQ(describe(plain_.Evaluate(expression)), plain) << expression;
    const std::string spaced = " " + expression;
    EXPECT_EQ(describe(spaced_.Transform(spaced)), plain) << expression;
    EXPECT_EQ(describe(spaced_.Evaluate(spaced)), plain) << expression;
    if (expression.find('"') == std::string::npos) {
      const std::string piped = expression + "|";
      EXPECT_EQ(describe(piped_.Transform(piped)), plain) << expression;
      EXPECT_EQ(describe(piped_.Evaluate(piped)), plain) << expression;
    }
    return plain;
  }

  void CheckCollectedErrors() { EXPECT_EQ(plain_.Errors(), spaced_.Errors()); }

 private:
  Transformer plain_;
  Transformer spaced_;
  Transformer piped_;
};

TEST(PlainPathTest, SameValuesAndErrorsAsScanned) {
  struct Case {
    std::string expression;
    std::string expected;
  };
  const Case cases[] = {
      {"path:lang", "string de"},
      {"path:text.chapter-1-gnu--26.text", "string Kapitel 1: eine lange Überschrift"},
      {"path:text.len.text", "string Länge"},
      {"path:text.x_1.text", "string x"},
      {"path:translations.t1.content", R"(string {"a":"b"})"},
      {"path:path", "string a key that is a command word"},
      {"path:é€\\+", "string odd bytes"},
      {"path:1e5", "integer 5"},
      {"path:nothing", "nil <nil>"},
      {"path:list.0.b", "string first"},
      {"path:list.+0.b", "string first"},
      {"path:list.1", "nil <nil>"},
      {"path:words.1", "string b"},
      {"path:text",
       "map map[chapter-1-gnu--26:map[text:Kapitel 1: eine lange Überschrift] len:map[text:Länge] "
       "x_1:map[text:x]]"},
      {"path:nothing.x", "error invalid path nothing.x"},
      {"path:list.2", "error invalid path list.2"},
      {"path:list.-1.b", "error invalid path list.-1.b"},
      {"path:lang.x", "error invalid path lang.x"},
      {"path:text..text", "error invalid path text..text"},
      {"path:.", "error invalid path ."},
      {"path:missing", "error invalid path missing"},
      // Not plain: scanned on every spelling, and still alike.
      {"path:", "error invalid path command"},
      {"path:text . len . text", "string Länge"},
      {"path:\"lang\"", "string de"},
      {"path:la:ng", "string de"},
      {std::string("path:lang\0.x", 12), "string de"},
  };
  Spellings spellings(dataset());
  for (const Case& c : cases) EXPECT_EQ(spellings.Check(c.expression), c.expected) << c.expression;
  spellings.CheckCollectedErrors();
}

// Random paths made of pieces that scan in every way the scanner knows:
// words, numbers, command words, separators, quotes, whitespace, NUL and
// bytes of broken UTF-8.
TEST(PlainPathTest, RandomPathsAgreeWithTheScanner) {
  const std::vector<std::string> pieces = {
      "text",
      "lang",
      ".",
      ".",
      ".",
      "-",
      "_",
      "1",
      "0",
      "e",
      "+",
      "len",
      "path",
      "index",
      "\\",
      "é",
      "€",
      "\xff",
      "x_1",
      "list",
      "nothing",
      "translations",
      "t1",
      "content",
      "chapter-1-gnu--26",
      "words",
      "\"",
      " ",
      "|",
      ":",
      "\t",
      std::string(1, '\0'),
      "1e5",
      "2.5",
      "|tojson",
      "|index:b",
  };
  std::mt19937 random(20261220);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 7);
  Spellings spellings(dataset());
  int found = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string expression = "path:";
    for (int n = length(random); n > 0; --n) expression += pieces[pick(random)];
    if (!spellings.Check(expression).starts_with("error")) ++found;
  }
  // The pieces reach real entries often enough for the values to be compared,
  // not only the errors.
  EXPECT_GT(found, 30);
  spellings.CheckCollectedErrors();
}

TEST(PlainPathTest, ViewsLastUntilTheDatasetChanges) {
  auto d = dataset();
  Transformer transformer(d);
  auto viewed = transformer.Evaluate("path:text.chapter-1-gnu--26.text");
  ASSERT_TRUE(viewed.has_value());
  const DataValue& inDataset = d->at("text").AsMap().at("chapter-1-gnu--26").AsMap().at("text");
  EXPECT_EQ(viewed->Text().data(), inDataset.AsText().data());
  DataValue taken = viewed->Take();
  d->erase("text");
  EXPECT_EQ(taken.AsText(), "Kapitel 1: eine lange Überschrift");

  // A computed result is owned all along, and survives being moved.
  auto computed = transformer.Evaluate("path:lang|toupper");
  ASSERT_TRUE(computed.has_value());
  Evaluated moved(std::move(*computed));
  EXPECT_EQ(moved.Text(), "DE");
  EXPECT_EQ(moved.Take().AsText(), "DE");
}

}  // namespace
}  // namespace zarn::data

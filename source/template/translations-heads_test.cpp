/*
 * Runs the translation block step and the text step over small HTML pages and compares everything
 * they leave behind: the records in the page data, the rewritten markup, the log lines and, for
 * JSON that fails to decode, standard output. Each test opens a log capture, builds a page, calls
 * the step with an empty entry and then reads the results, so the page and entry are shared by all
 * the checks after the call. The expectations depend on document order, because an earlier record
 * decides whether a later one is stored, reused or given an internal id.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/utilities/value/data-value.h"
#include "source/template/prepare-testing.h"
#include "source/template/steps.h"

namespace zarn::prepare {
namespace {

using testing_support::conflictWarning;
using testing_support::LogCapture;
using testing_support::Page;
using Lines = std::vector<std::string>;
using Records = std::vector<types::TextRecord>;

// The page holds one block per path: a valid object, an array, a repeated reference, blank content
// with an empty reference, and a script whose role the selector doesn't match. A failed decode
// still gives a record, with an empty map, while a repeated reference gives none.
TEST(TranslationStep, StoresEachBlockWithItsDecodedObject) {
  LogCapture log;
  const Page page(
      "<head><script type=\"application/json\" data-vorlin-role=\"translations\" "
      "data-zarn-reference=\"labels\" "
      "data-replace=\"old\">\n  {\"greeting\": \"Hallo\", \"count\": 3, \"nested\": {\"list\": [1, \"two\", "
      "true, "
      "null]}}\n</script></head><body>"
      "<script data-vorlin-role=\"translations\">[1, 2]</script>"
      "<script data-vorlin-role=\"translations\" data-zarn-reference=\"labels\">{\"other\": 1}</script>"
      "<script data-vorlin-role=\"translations\" data-zarn-reference=\"\">  </script>"
      "<script data-vorlin-role=\"other\">{}</script></body>");
  types::PageData entry;
  // Capturing has to start before the step runs, since decode messages are printed during the call
  // and don't reach the log.
  testing::internal::CaptureStdout();
  prepareTranslationJson(page.root(), entry);
  // The array gives the first message. The blank block is trimmed to an empty string, which gives
  // the second. The repeated block is skipped before it is decoded, so it prints nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "cannot decode array into an object\nunexpected end of JSON input\n");

  // JSON numbers arrive as floats, so 3 is expected as Float(3), inside the nested list too.
  const DataValue labels = DataValue::TextMap({
      {"count", DataValue::Float(3)},
      {"greeting", DataValue::Text("Hallo")},
      {"nested",
       DataValue::TextMap({{"list", DataValue::FromList({DataValue::Float(1), DataValue::Text("two"),
                                                         DataValue::Boolean(true), DataValue::Null()})}})},
  });
  // The first block with a reference wins: the later labels block with "other" leaves no trace
  // here. A script without a type attribute gets an empty type.
  EXPECT_EQ(entry.Translations, (std::vector<types::Translations>{{"labels", "application/json", labels},
                                                                  {"id1000", "", DataValue::TextMap({})},
                                                                  {"id1001", "", DataValue::TextMap({})}}));
  // An internal id is drawn before the first message of a block, so that message already names it.
  // The skipped block draws none, which is why the last block gets id1001 right after id1000.
  EXPECT_EQ(log.lines(), (Lines{
                             "INFO Found json translation: labels",
                             "INFO Added json translation: labels (application/json) to storage",
                             "INFO Found json translation: id1000",
                             "INFO Added json translation: id1000 () to storage",
                             "INFO Found json translation: labels",
                             "INFO The ID labels for the json translation is already in use! If this is not "
                             "intended, please change the ID in the HTML file. Will use ID: labels",
                             "INFO Found json translation: id1001",
                             "INFO Added json translation: id1001 () to storage",
                         }));
  // The internal id is not written to the block; the skipped block keeps
  // its content and gets no directive.
  EXPECT_EQ(page.body(),
            "<script data-vorlin-role=\"translations\" data-replace=\"path:translations.id1000.content\">[1, "
            "2]</script><script data-vorlin-role=\"translations\" data-zarn-reference=\"labels\">{\"other\": "
            "1}</script><script data-vorlin-role=\"translations\" data-zarn-reference=\"\" "
            "data-replace=\"path:translations.id1001.content\">  </script><script "
            "data-vorlin-role=\"other\">{}</script>");
  // Only the start is compared, as the JSON content follows it. The old data-replace value is gone
  // and the new one stands last, because the attribute is removed and then appended.
  EXPECT_TRUE(
      page.render(html::Tag::Head)
          .starts_with("<head><script type=\"application/json\" data-vorlin-role=\"translations\" "
                       "data-zarn-reference=\"labels\" data-replace=\"path:translations.labels.content\">\n"))
      << page.render(html::Tag::Head);
}

// The paragraph before the table stores "Name" under the key name, and the five heads then meet
// that record in different ways. Two carry the same label and reuse it, "N" yields no key, "name!"
// yields name with a different text and so conflicts, and the last gets a new key of its own.
TEST(TableHeadStep, HeadsShareTheTextKeys) {
  LogCapture log;
  const Page page(
      "<p>Name</p><vorlin-datatable>"
      "<div data-vorlin-head=\"Name\" data-attributes=\"x path:x\">Name</div>"
      "<div data-vorlin-head=\"Name\">Name</div>"
      "<div data-vorlin-head=\"N\">N</div>"
      "<div data-vorlin-head=\"name!\" data-zarn-reference=\"\">x</div>"
      "<div data-vorlin-head=\"E-Mail address here\"><b>Bold</b></div>"
      "</vorlin-datatable><p>After</p>");
  types::PageData entry;
  prepareTextNodes(page.root(), entry);

  // The heads of a table are stored before the texts inside it, so "Bold" comes after all the head
  // labels although it sits within one of them. The two "Name" heads add no record.
  EXPECT_EQ(entry.Text, (Records{{"Name", "name"},
                                 {"N", "id1000"},
                                 {"name!", "id1001"},
                                 {"E-Mail address here", "e-mail-address-here"},
                                 {"Bold", "bold"},
                                 {"After", "after"}}));
  auto mark = [](const std::string& id) {
    return "data-attributes=\"data-vorlin-head path:text." + id + ".text\"";
  };
  // The directive the head held before, "x path:x", is replaced and not extended.
  EXPECT_EQ(page.render(html::Tag::Div),
            "<div data-vorlin-head=\"Name\" data-zarn-reference=\"name\" " + mark("name") + ">Name</div>");
  const std::string body = page.body();
  // In the conflict case the reference attribute keeps the key name, and only the directive
  // carries the replacement id1001. The other two heads use the id of their own record.
  for (const std::string& head :
       {"<div data-vorlin-head=\"N\" data-zarn-reference=\"\" " + mark("id1000") + ">N</div>",
        "<div data-vorlin-head=\"name!\" data-zarn-reference=\"\" data-zarn-reference=\"name\" " +
            mark("id1001") + ">x</div>",
        "<div data-vorlin-head=\"E-Mail address here\" data-zarn-reference=\"e-mail-address-here\" " +
            mark("e-mail-address-here") + "><b><span data-zarn-reference=\"bold\""}) {
    EXPECT_NE(body.find(head), std::string::npos) << head << "\nin " << body;
  }

  // Short labels are logged with the markup of their head, taken before the step changes its
  // attributes. That is why neither string holds a reference or a directive.
  const std::string nameHead = "Parent struct for (Name): <div data-vorlin-head=\"Name\">Name</div>";
  const std::string shortHead = "Parent struct for (N): <div data-vorlin-head=\"N\">N</div>";
  // The key is logged before the lookup, so name appears three times: for both "Name" heads and
  // for "name!". "N" is missing because it goes straight to the warning below.
  EXPECT_EQ(log.linesStartingWith("INFO Create key: "),
            (Lines{"INFO Create key: name", "INFO Create key: name", "INFO Create key: name",
                   "INFO Create key: e-mail-address-here"}));
  EXPECT_EQ(log.linesStartingWith("WARN"),
            (Lines{"WARN Could not build key for: '" + shortHead + "', using ID: id1000 instead.",
                   conflictWarning("head", "name",
                                   "Parent struct for (name!): <div data-vorlin-head=\"name!\" "
                                   "data-zarn-reference=\"\">x</div>",
                                   "id1001")}));
  EXPECT_EQ(
      log.linesStartingWith("INFO The ID "),
      (Lines{"INFO The ID name for the head 'Parent struct for (Name): <div data-vorlin-head=\"Name\" "
             "data-attributes=\"x path:x\">Name</div>' is already in use and the content is the same! Will "
             "use this ID for the head.",
             "INFO The ID name for the head '" + nameHead +
                 "' is already in use and the content is the same! Will use this ID for the head."}));
  // Three of the five heads are added. The long label is logged bare, without its markup.
  EXPECT_EQ(log.linesStartingWith("INFO Added head: "),
            (Lines{"INFO Added head: id1000 (" + shortHead + ") to storage",
                   "INFO Added head: id1001 (Parent struct for (name!): <div data-vorlin-head=\"name!\" "
                   "data-zarn-reference=\"\">x</div>) to storage",
                   "INFO Added head: e-mail-address-here (E-Mail address here) to storage"}));
  // Texts directly in a head are found but stay as they are.
  const std::string markedHead =
      "Parent struct for (N): <div data-vorlin-head=\"N\" data-zarn-reference=\"\" " + mark("id1000") +
      ">N</div>";
  // The next check cuts this string at 100 characters and adds dots, which only fits if the string
  // is longer. A shorter one ends the test here.
  ASSERT_GT(markedHead.size(), 100u);
  // The text node is visited after its head was marked, so its log line shows the new attributes,
  // unlike the head's own lines.
  EXPECT_EQ(log.linesStartingWith("INFO Found text node: Parent struct for (N)"),
            (Lines{"INFO Found text node: " + markedHead.substr(0, 100) + "..."}));
}

// The selector matches at any depth below a table, so the outer table handles the head first and
// the inner table handles it again. The second pass finds the same id with the same text, logs the
// reuse and adds no record.
TEST(TableHeadStep, ANestedTableHandlesItsHeadsAgain) {
  LogCapture log;
  const Page page(
      "<vorlin-datatable><vorlin-datatable><i data-vorlin-head=\"Inner label\"></i></vorlin-datatable>"
      "</vorlin-datatable>");
  types::PageData entry;
  prepareTextNodes(page.root(), entry);
  EXPECT_EQ(entry.Text, (Records{{"Inner label", "inner-label"}}));
  EXPECT_EQ(log.lines(), (Lines{
                             "INFO Create key: inner-label",
                             "INFO Added head: inner-label (Inner label) to storage",
                             "INFO Create key: inner-label",
                             "INFO The ID inner-label for the head 'Inner label' is already in use and the "
                             "content is the same! Will use this ID for the head.",
                         }));
  // Handling the head twice leaves one reference and one directive, since the directive is removed
  // before it is written again.
  EXPECT_EQ(page.render(html::Tag::I),
            "<i data-vorlin-head=\"Inner label\" data-zarn-reference=\"inner-label\" "
            "data-attributes=\"data-vorlin-head path:text.inner-label.text\"></i>");
}

}  // namespace
}  // namespace zarn::prepare

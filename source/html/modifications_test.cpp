#include "source/html/modifications.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/utilities/log/log.h"

namespace zarn::generate {
namespace {

class ModificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::CaptureForTesting(&logged_);
    page_.Export = "de/index.html";
  }
  void TearDown() override { log::CaptureForTesting(nullptr); }

  // The page's text after its modifications, or the error's text.
  std::string apply(std::string_view text) {
    auto result = doModifications(page_, text);
    return result ? *result : "error: " + result.error().Message();
  }

  types::PageData page_;
  std::vector<std::string> logged_;
};

TEST_F(ModificationsTest, NoModificationsReparseAndLogEachKind) {
  EXPECT_EQ(apply("<p>a</p>"), "<html><head></head><body><p>a</p></body></html>");
  EXPECT_EQ(logged_, (std::vector<std::string>{
                         "INFO Modifications for de/index.html",
                         "INFO No remove modifications set for de/index.html",
                         "INFO No add modifications set for de/index.html",
                         "INFO No set attribute modifications set for de/index.html",
                     }));
}

TEST_F(ModificationsTest, RemovalsTakeElementsWithTheirDescendants) {
  page_.Modifications.Remove = {"div", ".gone"};
  EXPECT_EQ(
      apply("<div id=\"a\"><div id=\"b\">x</div></div><p>k<span class=\"gone\">g</span></p><div>y</div>"),
      "<html><head></head><body><p>k</p></body></html>");
  EXPECT_EQ(logged_[1], "INFO There are 2 remove modifications set for de/index.html");
}

TEST_F(ModificationsTest, AdditionsGoFirstInEveryMatchInTextOrder) {
  page_.Modifications.Add = {{"li", "<b>x</b><i>y</i>"}, {"head", "<link rel=\"icon\" href=\"i.png\">"}};
  EXPECT_EQ(apply("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                  "<body><ul><li>1</li><li>2</li><li>3</li></ul></body></html>"),
            "<!DOCTYPE html><html><head><link rel=\"icon\" href=\"i.png\"/><meta charset=\"utf-8\"/></head>"
            "<body><ul><li><b>x</b><i>y</i>1</li><li><b>x</b><i>y</i>2</li><li><b>x</b><i>y</i>3</li></ul>"
            "</body></html>");
  EXPECT_EQ(logged_[2], "INFO There are 2 add modifications set for de/index.html");
}

TEST_F(ModificationsTest, AddedRowsAreParsedInTheContextOfTheTable) {
  page_.Modifications.Add = {{"tbody", "<tr><td>new</td></tr>"}};
  EXPECT_EQ(
      apply("<table><tbody><tr><td>old</td></tr></tbody></table>"),
      "<html><head></head><body><table><tbody><tr><td>new</td></tr><tr><td>old</td></tr></tbody></table>"
      "</body></html>");
}

TEST_F(ModificationsTest, KindsRunInOrderRemoveAddAttributes) {
  page_.Modifications.Remove = {"#old"};
  page_.Modifications.Add = {{"div", "<em class=\"new\">n</em>"}};
  page_.Modifications.SetAttribute = {{"p", "lang", "de"}, {".new", "title", "T"}, {"#old", "x", "y"}};
  EXPECT_EQ(apply("<p lang=\"en\" id=\"p\">a</p><div id=\"old\">o</div><div>d</div>"),
            "<html><head></head><body><p id=\"p\" lang=\"de\">a</p>"
            "<div><em class=\"new\" title=\"T\">n</em>d</div></body></html>");
  EXPECT_EQ(logged_, (std::vector<std::string>{
                         "INFO Modifications for de/index.html",
                         "INFO There are 1 remove modifications set for de/index.html",
                         "INFO There are 1 add modifications set for de/index.html",
                         "INFO There are 3 set attribute modifications set for de/index.html",
                         "INFO Set attribute lang to de for de/index.html",
                         "INFO Set attribute title to T for de/index.html",
                     }));
}

TEST_F(ModificationsTest, SelectorGroupsFailThePage) {
  struct Case {
    const char* name;
    types::Modifications modifications;
  };
  const std::vector<Case> cases = {
      {"remove", {{"p, div"}, {}, {}}},
      {"add", {{}, {{"p,div", "<b>x</b>"}}, {}}},
      {"attributes", {{}, {}, {{"p , div", "a", "b"}}}},
      {"syntax", {{"p["}, {}, {}}},
  };
  for (const Case& c : cases) {
    page_.Modifications = c.modifications;
    EXPECT_TRUE(apply("<p>a</p><div>b</div>").starts_with("error: ")) << c.name;
  }
}

}  // namespace
}  // namespace zarn::generate

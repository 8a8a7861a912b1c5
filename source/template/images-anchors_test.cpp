/*
 * Checks the image and anchor steps of page preparation end to end: markup is parsed, a step runs
 * over the tree, and the test then compares the stored entries, the rewritten body and the log
 * messages. Two helpers spell out the attributes a step is expected to leave on an element, so
 * expected bodies are joined from the source markup and these marks. The entry passed to a step
 * collects what it found, and ids already in it decide whether a later element shares an id or
 * gets a generated one. The last test runs both steps on one page, images first, because the
 * anchor messages then show the marked images.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "source/template/prepare-testing.h"
#include "source/template/steps.h"

namespace zarn::prepare {
namespace {

using testing_support::conflictWarning;
using testing_support::LogCapture;
using testing_support::Page;
using Lines = std::vector<std::string>;

// All three entries are expected even when the image lacks alt or title, and the reference comes
// before data-attributes. Anchors use the opposite order, and the bodies are compared as exact
// text.
std::string imageMarks(const std::string& id) {
  return "data-zarn-reference=\"" + id + "\" data-attributes=\"src path:images." + id +
         ".source,alt path:images." + id + ".alt,title path:images." + id + ".title\"";
}

// The marks of an anchor that has the attributes named in `present` (of
// href, title and hreflang): an entry for each of them, none for the others.
std::string anchorMarks(const std::string& id, const std::vector<std::string>& present) {
  std::string entries;
  // This loop fixes the order of the entries, not `present`: {"hreflang", "href"} would still give
  // href first.
  for (const char* name : {"href", "title", "hreflang"}) {
    if (std::find(present.begin(), present.end(), name) == present.end()) continue;
    if (!entries.empty()) entries += ',';
    entries += std::string(name) + " path:anchors." + id + "." + name;
  }
  const std::string reference = "data-zarn-reference=\"" + id + "\"";
  // Without entries there is no data-attributes attribute at all, rather than an empty one.
  return entries.empty() ? reference : "data-attributes=\"" + entries + "\" " + reference;
}

TEST(ImageStep, StoresEachDistinctImageOnce) {
  LogCapture log;
  const Page page(
      "<img src=\"logo.png\" alt=\"Logo\"><img alt=\"Logo\" src=\"logo.png\"><img src=\"logo-png\" "
      "alt=\"Logo\">"
      "<img><img data-zarn-reference=\"hero\" src=\"a.png\" data-attributes=\"class path:c, title path:old\">"
      "<img src=\"b.png\" data-zarn-reference=\"hero\"><img data-zarn-reference=\"\" src=\"c.png\">");
  types::PageData entry;
  prepareImages(page.root(), entry);

  // Seven images give six entries, since the first two differ only in attribute order. "Logo" with
  // "logo-png" leads to the same id as "Logo" with "logo.png", but the source differs, so it gets
  // id1000. The bare image and the second "hero" continue that numbering, while an empty reference
  // counts as none and the id comes from the source.
  EXPECT_EQ(entry.Images, (std::vector<types::Image>{{"logologo-png", "logo.png", "Logo", ""},
                                                     {"id1000", "logo-png", "Logo", ""},
                                                     {"id1001", "", "", ""},
                                                     {"hero", "a.png", "", ""},
                                                     {"id1002", "b.png", "", ""},
                                                     {"c-png", "c.png", "", ""}}));
  // Marks go behind the other attributes, even where the tag already had a reference in front. In
  // the "hero" image the class entry survives, the old title entry gives way to the new one, and
  // the blank after the comma is gone.
  EXPECT_EQ(page.body(),
            "<img src=\"logo.png\" alt=\"Logo\" " + imageMarks("logologo-png") +
                "/><img alt=\"Logo\" src=\"logo.png\" " + imageMarks("logologo-png") +
                "/><img src=\"logo-png\" alt=\"Logo\" " + imageMarks("id1000") + "/><img " +
                imageMarks("id1001") + "/><img src=\"a.png\" data-zarn-reference=\"hero\" " +
                "data-attributes=\"class path:c,src path:images.hero.source,alt path:images.hero.alt,title "
                "path:images.hero.title\"/><img src=\"b.png\" " +
                imageMarks("id1002") + "/><img src=\"c.png\" " + imageMarks("c-png") + "/>");
  // The messages show each image as it was before its marks were added. The first "hero" text is
  // exactly 100 bytes long from "Struct: " to "/>", so it just escapes the cut; one more byte in
  // that tag would end it in "...".
  EXPECT_EQ(
      log.lines(),
      (Lines{
          "INFO Found img node: Struct: <img src=\"logo.png\" alt=\"Logo\"/>",
          "INFO Found img node: Struct: <img alt=\"Logo\" src=\"logo.png\"/>",
          "INFO The ID logologo-png for the image 'Struct: <img alt=\"Logo\" src=\"logo.png\"/>' is already "
          "in use and the content is the same! Will use this ID for the image.",
          "INFO Found img node: Struct: <img src=\"logo-png\" alt=\"Logo\"/>",
          conflictWarning("image", "logologo-png", "Struct: <img src=\"logo-png\" alt=\"Logo\"/>", "id1000"),
          "INFO Found img node: Struct: <img/>",
          "INFO Found img node: Struct: <img data-zarn-reference=\"hero\" src=\"a.png\" "
          "data-attributes=\"class path:c, title path:old\"/>",
          "INFO Found img node: Struct: <img src=\"b.png\" data-zarn-reference=\"hero\"/>",
          conflictWarning("image", "hero", "Struct: <img src=\"b.png\" data-zarn-reference=\"hero\"/>",
                          "id1002"),
          "INFO Found img node: Struct: <img data-zarn-reference=\"\" src=\"c.png\"/>",
      }));
}

TEST(AnchorStep, StoresEachDistinctAnchorOnce) {
  LogCapture log;
  const Page page(
      "<a href=\"about.html\">About</a><a>Just text</a><a href=\"about.html\" hreflang=\"de\">Über</a>"
      "<a href=\"about.html\">Again</a><a title=\"x\" data-zarn-reference=\"about-html\" "
      "href=\"about.html\">X</a>");
  types::PageData entry;
  prepareAnchors(page.root(), entry);

  // The fields run id, href, hreflang, title, unlike the order of the marks. Link text does not
  // count for sameness: "About" and "Again" share about-html. The title "x" makes the last anchor
  // different, so its own reference about-html is replaced by id1000.
  EXPECT_EQ(entry.Anchors, (std::vector<types::Anchor>{{"about-html", "about.html", "", ""},
                                                       {"struct-a-just-text-a", "", "", ""},
                                                       {"deabout-html", "about.html", "de", ""},
                                                       {"id1000", "about.html", "", "x"}}));
  EXPECT_EQ(page.body(), "<a href=\"about.html\" " + anchorMarks("about-html", {"href"}) + ">About</a><a " +
                             anchorMarks("struct-a-just-text-a", {}) +
                             ">Just text</a><a href=\"about.html\" hreflang=\"de\" " +
                             anchorMarks("deabout-html", {"href", "hreflang"}) +
                             ">Über</a><a href=\"about.html\" " + anchorMarks("about-html", {"href"}) +
                             ">Again</a><a title=\"x\" href=\"about.html\" " +
                             anchorMarks("id1000", {"href", "title"}) + ">X</a>");
  // Unlike images, a newly stored anchor is reported with an "Added anchor" line, which follows
  // any warning about its id. The reused about-html gets none.
  EXPECT_EQ(log.lines(),
            (Lines{
                "INFO Found a node: Struct: <a href=\"about.html\">About</a>",
                "INFO Added anchor: about-html to storage",
                "INFO Found a node: Struct: <a>Just text</a>",
                "WARN The anchor 'Struct: <a>Just text</a>' has no title, hreflang and href attribute! Will "
                "use the "
                "content of the anchor as key.",
                "INFO Added anchor: struct-a-just-text-a to storage",
                "INFO Found a node: Struct: <a href=\"about.html\" hreflang=\"de\">Über</a>",
                "INFO Added anchor: deabout-html to storage",
                "INFO Found a node: Struct: <a href=\"about.html\">Again</a>",
                "INFO The ID about-html for the anchor 'Struct: <a href=\"about.html\">Again</a>' is already "
                "in use "
                "and the content is the same! Will use this ID for the anchor.",
                "INFO Found a node: Struct: <a title=\"x\" data-zarn-reference=\"about-html\" "
                "href=\"about.html\">X</a>",
                conflictWarning(
                    "anchor", "about-html",
                    "Struct: <a title=\"x\" data-zarn-reference=\"about-html\" href=\"about.html\">X</a>",
                    "id1000"),
                "INFO Added anchor: id1000 to storage",
            }));
}

TEST(AnchorStep, SeesTheImagesAlreadyMarked) {
  LogCapture log;
  const Page page("<a href=\"x.html\"><img src=\"i.png\"></a>");
  types::PageData entry;
  prepareImages(page.root(), entry);
  prepareAnchors(page.root(), entry);
  // The image marks make this text long enough to be cut; with the plain image it would be only 47
  // bytes.
  const std::string anchorHtml =
      "Struct: <a href=\"x.html\"><img src=\"i.png\" " + imageMarks("i-png") + "/></a>";
  // The cut falls inside the image's marks, right after "src path:imag". Cutting with substr is
  // enough here because the text is ASCII and has no runs of white space to collapse.
  EXPECT_EQ(log.linesStartingWith("INFO Found a node: "),
            (Lines{"INFO Found a node: " + anchorHtml.substr(0, 100) + "..."}));
  EXPECT_EQ(page.body(), "<a href=\"x.html\" " + anchorMarks("x-html", {"href"}) + "><img src=\"i.png\" " +
                             imageMarks("i-png") + "/></a>");
}

}  // namespace
}  // namespace zarn::prepare

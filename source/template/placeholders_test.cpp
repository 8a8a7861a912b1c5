// A page prepared with placeholder ids and renumbered gives the bytes of the
// page prepared with real ids from the same start, wherever the start puts
// the ids' lengths; where it could not, the renumbering is refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "libraries/utilities/log/log.h"
#include "source/template/prepare-testing.h"
#include "source/template/steps.h"
#include "source/util/id.h"

namespace zarn::prepare {
namespace {

using testing_support::Page;

// What preparing a page gives: the template, its lines (captured) and the
// ids of its records.
struct Prepared {
  std::string html;
  std::vector<std::string> lines;
  std::vector<std::string> ids;
  std::int64_t drawn = 0;
};

std::vector<std::string> recordIds(const types::PageData& entry) {
  std::vector<std::string> ids;
  for (const auto& record : entry.Text) ids.push_back(record.Id);
  for (const auto& record : entry.Images) ids.push_back(record.Id);
  for (const auto& record : entry.Anchors) ids.push_back(record.Id);
  for (const auto& record : entry.Translations) ids.push_back(record.Id);
  return ids;
}

Prepared withRealIds(const std::string& source, std::int64_t base) {
  Prepared out;
  log::CaptureForTesting(&out.lines);
  log::Batch batch;
  const Page page(source);
  types::PageData entry;
  std::int64_t counter = base;
  batch.Open();
  util::DrawIdsFrom(&counter);
  preparePage(page.root(), entry);
  util::DrawIdsFrom(nullptr);
  batch.Close();
  batch.Write();
  log::CaptureForTesting(nullptr);
  out.html = html::Render(page.root());
  out.ids = recordIds(entry);
  out.drawn = counter - base;
  return out;
}

// The page with placeholders of `width` digits, renumbered from `base`;
// none when the renumbering is refused.
std::optional<Prepared> withPlaceholders(const std::string& source, std::size_t width, std::int64_t base) {
  Prepared out;
  log::CaptureForTesting(&out.lines);
  log::Batch batch;
  const Page page(source);
  types::PageData entry;
  util::PlaceholderIds ids;
  ids.width = width;
  batch.Open();
  util::DrawPlaceholdersInto(&ids);
  preparePage(page.root(), entry);
  util::DrawPlaceholdersInto(nullptr);
  batch.Close();
  std::string rendered = html::Render(page.root());
  bool wellFormed = checkPlaceholders(rendered, ids);
  for (const log::Batch::Chunk& chunk : batch.Chunks()) wellFormed = checkPlaceholders(chunk.bytes, ids) && wellFormed;
  std::vector<std::string> recorded = recordIds(entry);
  for (const std::string& id : recorded) wellFormed = checkPlaceholders(id, ids) && wellFormed;
  EXPECT_TRUE(wellFormed) << "width " << width;
  if (!util::RenumbersExactly(ids, wellFormed, base)) {
    log::CaptureForTesting(nullptr);
    return std::nullopt;
  }
  replacePlaceholders(rendered, ids, base);
  for (log::Batch::Chunk& chunk : batch.Chunks()) replacePlaceholders(chunk.bytes, ids, base);
  for (std::string& id : recorded) replacePlaceholders(id, ids, base);
  batch.Write();
  log::CaptureForTesting(nullptr);
  out.html = std::move(rendered);
  out.ids = std::move(recorded);
  out.drawn = ids.drawn;
  return out;
}

// Texts without a key draw ids; each short text shows its parent, whose
// earlier wrapped texts carry ids, in a log content that the cut ends at
// every offset through those ids as the class grows.
std::string cutSite() {
  std::string body;
  for (int i = 0; i < 40; ++i) {
    body += "<p class=\"" + std::string(static_cast<std::size_t>(i), 'c') + "\">…<b>!</b>ab</p>\n";
    body += "<div>" + std::string(static_cast<std::size_t>(i % 7), ' ') + "·<i>–</i>?</div>\n";
  }
  return "<html><body>" + body + "<img src=\"x\"><img src=\"y\" alt=\"Picture\"><table class=\"vorlin-datatable\">"
         "<tr><th data-vorlin-head=\"!\">!</th></tr></table></body></html>";
}

TEST(Placeholders, RenumberedAsIfDrawnFromTheBase) {
  const std::string source = cutSite();
  // Ids all of one length, crossing to one digit more within the page, and
  // far beyond.
  for (const std::int64_t base : {std::int64_t{999}, std::int64_t{9950}, std::int64_t{99999}, std::int64_t{123456788}}) {
    const Prepared real = withRealIds(source, base);
    ASSERT_GT(real.drawn, 100);
    const std::size_t right = util::DigitsOf(base + 1) + 1;
    // The right length, one digit short, one digit long.
    for (const std::size_t width : {right, right - 1, right + 1}) {
      const std::optional<Prepared> renumbered = withPlaceholders(source, width, base);
      ASSERT_TRUE(renumbered) << base << ", width " << width;
      EXPECT_EQ(renumbered->html, real.html) << base << ", width " << width;
      EXPECT_EQ(renumbered->lines, real.lines) << base << ", width " << width;
      EXPECT_EQ(renumbered->ids, real.ids) << base << ", width " << width;
      EXPECT_EQ(renumbered->drawn, real.drawn);
    }
  }
}

TEST(Placeholders, RefusedWhereTheRealIdsWouldChangeThePage) {
  struct Case {
    const char* what;
    std::string body;
    std::int64_t base;
    bool exact;
  };
  const Case cases[] = {
      // A text whose key is an id the page draws, and a reference set by
      // hand: the real id would be found taken.
      {"text key of a drawn id", "<p>…</p><p>!</p><p>ID1001</p>", 999, false},
      {"text key of an id drawn later", "<p>ID1002</p><p>…</p><p>!</p><p>?</p>", 999, false},
      {"text key of an id not drawn", "<p>…</p><p>!</p><p>ID1001</p>", 1500, true},
      {"reference of a drawn id",
       "<img src=\"x\"><img src=\"y\"><img data-zarn-reference=\"id1001\" src=\"a.png\">", 999, false},
      {"reference with a leading zero",
       "<img src=\"x\"><img src=\"y\"><img data-zarn-reference=\"id01001\" src=\"a.png\">", 999, true},
      // An anchor without attributes is keyed by its log content, which
      // shows the id of the image in it.
      {"key made from an id", "<a><img src=\"x\"></a>", 999, false},
      {"no ids drawn", "<p>Hello</p>", 999, true},
  };
  for (const Case& c : cases) {
    const std::string source = "<html><body>" + c.body + "</body></html>";
    const std::optional<Prepared> renumbered = withPlaceholders(source, util::DigitsOf(c.base + 1) + 1, c.base);
    EXPECT_EQ(renumbered.has_value(), c.exact) << c.what;
    if (renumbered) {
      const Prepared real = withRealIds(source, c.base);
      EXPECT_EQ(renumbered->html, real.html) << c.what;
      EXPECT_EQ(renumbered->lines, real.lines) << c.what;
    }
  }
}

TEST(Placeholders, ShrinkingIdsNeedRoomInCutLogContents) {
  util::PlaceholderIds ids;
  ids.width = 7;  // placeholders as long as "id" and six digits
  ids.drawn = 3;
  std::string parent = "Parent struct for (ab): <p>";  // 27 bytes
  for (int k = 1; k <= 3; ++k) parent += std::string("<b x=\"") + '\0' + "000000" + std::to_string(k) + "\">";
  parent += std::string(80, 'z') + '\0' + "0000";  // 155 bytes, then a placeholder the rendering cut
  deferLogContent(parent, false);
  std::string line = "INFO Found " + parent + " here";
  ASSERT_TRUE(checkPlaceholders(line, ids));
  // 155 bytes before the cut placeholder, 101 needed: 54 to spare for 3
  // placeholders.
  EXPECT_EQ(ids.shrinkRoom, 18u);
  EXPECT_TRUE(util::RenumbersExactly(ids, true, 99999));  // six digits
  EXPECT_TRUE(util::RenumbersExactly(ids, true, 999));    // four: 3 bytes less each
  ids.shrinkRoom = 1;
  EXPECT_FALSE(util::RenumbersExactly(ids, true, 999));
  EXPECT_TRUE(util::RenumbersExactly(ids, true, 9999999));  // longer ids need no room
  ids.shrinkRoom = 18;
  replacePlaceholders(line, ids, 99999);
  const std::string expected =
      "INFO Found Parent struct for (ab): <p><b x=\"id100000\"><b x=\"id100001\"><b x=\"id100002\">" +
      std::string(25, 'z') + "... here";
  EXPECT_EQ(line, expected);
}

TEST(Placeholders, MalformedOnesAreFound) {
  util::PlaceholderIds ids;
  ids.width = 5;
  ids.drawn = 20;
  const std::string nul(1, '\0');
  struct Case {
    std::string text;
    bool wellFormed;
  };
  const Case cases[] = {
      {"a" + nul + "00001b" + nul + "00020", true},
      {"a" + nul + "00021", false},              // not drawn
      {"a" + nul + "00000", false},              // no k 0
      {"a" + nul + "0001", false},               // cut short
      {"a" + nul + "000011", false},             // runs on
      {"a" + nul + "0x001", false},
      {nul + "(" + "no end", false},             // deferred log content without its end
      {nul + "[" + "short " + nul + "00003" + nul + ")", true},
      {nul + "(" + "short " + nul + "00003" + nul + ")", false},  // cut with too few bytes
  };
  for (const Case& c : cases) {
    util::PlaceholderIds copy = ids;
    EXPECT_EQ(checkPlaceholders(c.text, copy), c.wellFormed) << c.text.size();
  }
}

}  // namespace
}  // namespace zarn::prepare

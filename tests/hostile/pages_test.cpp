// Hostile pages and templates: `template prepare` and `html generate` must
// end with a clear error or a sound result, within bounded time and memory,
// and leave the input pages as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/hostile/bounded-run.h"
#include "tests/hostile/hostile-checks.h"

namespace zarn::hostile {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The sanitizers make a run about ten times slower; the large cases then
// run smaller or in fewer steps, to keep the suite fast.
#ifdef ZARN_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

enum class Steps { PrepareOnly, PrepareAndGenerate };

// Prepares the pages of in/ into tpl/ and, when that succeeds, generates
// them into out/; the pages of in/ must stay as they were.
void prepareAndGenerate(const Scratch& scratch, long peakMegabytes, Steps steps = Steps::PrepareAndGenerate) {
  const auto before = Snapshot(scratch / "in");
  const Outcome prepared = RunBounded({"template", "prepare", "-i", "in", "-o", "tpl"}, scratch.path());
  ExpectBoundedEnd(prepared, peakMegabytes);
  EXPECT_EQ(Snapshot(scratch / "in"), before);
  if (prepared.status != 0 || steps == Steps::PrepareOnly) return;
  const Outcome generated =
      RunBounded({"html", "generate", "-i", "tpl/", "-o", "out", "-d", "tpl"}, scratch.path());
  ExpectSuccess(generated, peakMegabytes);
}

TEST(HostilePagesTest, PageNestedAMillionLevelsDeep) {
  Scratch scratch;
  WriteWhole(scratch / "in/deep.html",
             "<!DOCTYPE html><html><body>" + Repeat("<div>", 1000000) + "Tief" + Repeat("</div>", 1000000));
  prepareAndGenerate(scratch, 1536, kSanitized ? Steps::PrepareOnly : Steps::PrepareAndGenerate);
  EXPECT_TRUE(fs::exists(scratch / "tpl/deep.html"));
}

TEST(HostilePagesTest, PageOfManyTexts) {
  // A fifth of a million texts (a fiftieth under the sanitizers) keeps the
  // suite fast; the million-text page runs in tests/hostile/large-pages.
  Scratch scratch;
  const std::size_t texts = kSanitized ? 20000 : 200000;
  WriteWhole(scratch / "in/texts.html",
             "<!DOCTYPE html><html><body><p>" + Repeat("<b>Wort</b>", texts) + "</p>");
  prepareAndGenerate(scratch, 1536);
  EXPECT_TRUE(fs::exists(scratch / "out/en/texts.html"));
}

TEST(HostilePagesTest, InvalidUtf8AndNulBytesInAPage) {
  // Whatever bytes the page holds, the data file that preparation writes
  // must read back, so that generation succeeds.
  Scratch scratch;
  WriteWhole(scratch / "in/bytes.html",
             "<!DOCTYPE html><html lang=\"d\xff\"><head><title>T\xc3\x28\0itel</title>"
             "<meta name=\"description\" content=\"\xed\xa0\x80\"></head><body>"
             "<p>Hallo \xfe\xff Welt\0 mit NUL</p><img src=\"a\0.png\" alt=\"\xc0\xaf\">"
             "<a href=\"/\x80\" title=\"\x01\x02\">Link \xe2\x82</a>"
             "<script type=\"application/json\" data-translations>{\"k\":\"\xff\"}</script>"
             "</body></html>"s);
  prepareAndGenerate(scratch, 512);
}

TEST(HostilePagesTest, InvalidUtf8AndNulBytesInExpressions) {
  Scratch scratch;
  WriteWhole(scratch / "tpl/index.html",
             "<!DOCTYPE html><html><head><title data-replace=\"path:ti\xfftle | toupper\">t</title></head>"
             "<body><p data-replace=\"path:title | replace:\x00:\xc3\x28\">p</p>"
             "<p data-replace=\"static:&quot;\xed\xa0\x80&quot; | ucwords | base64\">q</p>"
             "<p data-attributes=\"title\0 path:title\">r</p></body></html>"s);
  WriteWhole(scratch / "data/data.yaml", PageEntry("index.html", "Titel"));
  const Outcome outcome =
      RunBounded({"html", "generate", "-i", "tpl/", "-o", "out", "-d", "data"}, scratch.path());
  ExpectSuccess(outcome, 512);
  EXPECT_TRUE(fs::exists(scratch / "out/index.html"));
}

TEST(HostilePagesTest, StrrepeatAndStrpadWithHugeCounts) {
  // A directive that fails leaves its element as the template has it; the
  // page is still written.
  Scratch scratch;
  WriteWhole(scratch / "tpl/index.html",
             "<!DOCTYPE html><html><head><title>t</title></head><body>"
             "<p data-replace=\"path:title | strrepeat:9223372036854775807\">a</p>"
             "<p data-replace=\"path:title | strrepeat:99999999999\">b</p>"
             "<p data-replace=\"path:title | strrepeat:-5\">c</p>"
             "<p data-replace=\"path:title | strpad:9223372036854775807:x:left\">d</p>"
             "<p data-replace=\"path:title | strpad:99999999999\">e</p>"
             "<p data-replace=\"path:title | strrepeat:1000 | strrepeat:1000 | strrepeat:1000\">f</p>"
             "</body></html>");
  WriteWhole(scratch / "data/data.yaml", PageEntry("index.html", "Titel"));
  const Outcome outcome =
      RunBounded({"html", "generate", "-i", "tpl/", "-o", "out", "-d", "data"}, scratch.path());
  ExpectSuccess(outcome, 1536);
  const std::string page = ReadWhole(scratch / "out/index.html");
  for (const char* kept : {"<p>a</p>", "<p>b</p>", "<p>d</p>", "<p>e</p>", "<p>f</p>"}) {
    EXPECT_NE(page.find(kept), std::string::npos) << kept;
  }
}

}  // namespace
}  // namespace zarn::hostile

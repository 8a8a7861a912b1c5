// The suite's figures are only as good as its inputs: a synthetic page must
// yield exactly the texts it claims (the per-text figures divide by that
// count), and a floor must be measured on the same pages as the command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bench/pages.h"
#include "bench/samples.h"
#include "bench/synthetic.h"
#include "libraries/utilities/files/files.h"
#include "libraries/utilities/log/log.h"
#include "source/template/prepare.h"

namespace zarn::bench {
namespace {

namespace fs = std::filesystem;

// Gives one test a directory of its own below the system's temporary directory and removes it at
// the end. The name is built from the process id, so two objects alive at once in one process
// would share the directory, and the first to go would delete it under the other. Errors are
// dropped here; a directory that could not be made shows up when a test writes into it.
class Scratch {
 public:
  Scratch() {
    std::error_code error;
    root_ = fs::temp_directory_path(error) / ("zarn-bench-" + std::to_string(::getpid()));
    // Files left by an earlier process with the same id would otherwise turn up in the walk and
    // change the list of pages.
    fs::remove_all(root_, error);
    fs::create_directories(root_, error);
  }
  ~Scratch() {
    std::error_code error;
    fs::remove_all(root_, error);
  }
  std::string path(const std::string& relative) const { return (root_ / relative).string(); }

 private:
  fs::path root_;
};

TEST(SyntheticSiteTest, PreparedPageHoldsExactlyTheClaimedTexts) {
  struct Case {
    int texts;
    std::size_t images;
  };
  // Three of the texts are fixed and the rest are paragraphs: 3 leaves none, 25 leaves 22 and so
  // one image after the 20th, and 203 leaves 200 and so ten images.
  const Case cases[] = {{3, 0}, {25, 1}, {203, 10}};
  std::vector<std::string> logLines;
  log::CaptureForTesting(&logLines);
  for (const Case& c : cases) {
    SCOPED_TRACE("texts " + std::to_string(c.texts));
    Scratch scratch;
    ASSERT_TRUE(WriteSyntheticSite(scratch.path("site"), 2, c.texts));
    types::PageDataStorage storage;
    Result<std::string> key =
        prepare::PrepareHtmlFile(scratch.path("site/" + SyntheticPageName(2)), scratch.path("out"), storage);
    ASSERT_TRUE(key) << key.error().Message();
    const types::PageData& page = storage.at(*key);
    EXPECT_EQ(page.Title, "Page 2");
    EXPECT_EQ(page.Meta.count("description"), 1u);
    EXPECT_EQ(page.Images.size(), c.images);
    EXPECT_EQ(page.Text.size(), static_cast<std::size_t>(c.texts));
    // Equal ids collapse in the set, so a size below the number of texts means that two texts were
    // counted as separate but share an id.
    std::set<std::string> ids;
    for (const types::TextRecord& text : page.Text) ids.insert(text.Id);
    EXPECT_EQ(ids.size(), page.Text.size()) << "texts share an id";
  }
  log::CaptureForTesting(nullptr);
}

// Page 1 of 3 must link on to page 2, and page 3, the last, back to page 1.
TEST(SyntheticSiteTest, PagesLinkInACircle) {
  EXPECT_NE(BuildSyntheticPage(1, 3, 5).find("href=\"page00002.html\">Next page"), std::string::npos);
  EXPECT_NE(BuildSyntheticPage(3, 3, 5).find("href=\"page00001.html\">Next page"), std::string::npos);
}

TEST(CollectPagesTest, TakesHtmlFilesBelowDirectoriesAndNamedFilesAsTheyAre) {
  Scratch scratch;
  for (const char* name :
       {"site/a.html", "site/b.htm", "site/c.txt", "site/d.HTML", "site/sub/e.html", "f.txt"}) {
    const std::string path = scratch.path(name);
    ASSERT_TRUE(files::MakeDirectories(files::DirOf(path), 0755));
    ASSERT_TRUE(files::WriteFile(path, "<p>x</p>", 0644));
  }
  // The directory leaves out c.txt and also d.HTML, since the extension is compared with its case;
  // f.txt is accepted because it is named itself. Results follow the order of the arguments.
  Result<std::vector<std::string>> pages = CollectPages({scratch.path("site"), scratch.path("f.txt")});
  ASSERT_TRUE(pages) << pages.error().Message();
  const std::vector<std::string> expected = {scratch.path("site/a.html"), scratch.path("site/b.htm"),
                                             scratch.path("site/sub/e.html"), scratch.path("f.txt")};
  EXPECT_EQ(*pages, expected);

  // A path that does not exist has to fail the whole call, not pass as an empty list.
  Result<std::vector<std::string>> missing = CollectPages({scratch.path("nowhere")});
  EXPECT_FALSE(missing);
}

TEST(SummariseTest, MedianMinimumAndMaximum) {
  struct Case {
    std::vector<std::int64_t> samples;
    std::int64_t median, min, max;
  };
  // The third case is unsorted on purpose. In the last, the middle samples are 20 and 30, which
  // gives 25.
  const Case cases[] = {
      {{}, 0, 0, 0},
      {{7}, 7, 7, 7},
      {{9, 1, 5}, 5, 1, 9},
      {{10, 40, 20, 30}, 25, 10, 40},
  };
  for (const Case& c : cases) {
    const Summary summary = Summarise(c.samples);
    EXPECT_EQ(summary.median, c.median);
    EXPECT_EQ(summary.min, c.min);
    EXPECT_EQ(summary.max, c.max);
  }
}

}  // namespace
}  // namespace zarn::bench

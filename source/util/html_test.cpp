/*
 * Tests loading and saving of HTML pages against real files in a scratch directory made for each
 * test. The fixture fixes the file-creation mask so that modes can be compared exactly, and its
 * helpers list the tree, so that a stray or missing file shows up as a difference.
 */
#include "source/util/html.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/files/files.h"

namespace zarn::util {
namespace {

// A scratch directory, removed with its content at the end of the test, and
// a fixed file-creation mask for the test's length.
class HtmlFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters in place, so it needs a writable
    // buffer.
    std::string pattern = testing::TempDir() + "zarn-util-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // With mask 022 a requested 0777 becomes 0755 and 0666 becomes 0644. The mask belongs to the
    // whole process, so TearDown has to put the old one back.
    previousMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(previousMask_);
    // Paths are collected first and removed in reverse, because remove deletes a directory only
    // once it is empty and the walk names a directory before its content.
    std::vector<std::string> paths;
    (void)files::Walk(root_, [&](const std::string& path, files::EntryType) {
      paths.push_back(path);
      return Ok();
    });
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) ::remove(it->c_str());
  }

  std::string path(std::string_view relative) const { return files::JoinPath(root_, relative); }

  // Entries of the scratch directory's tree below the root, relative.
  std::vector<std::string> entries() const {
    std::vector<std::string> found;
    (void)files::Walk(root_, [&](const std::string& entry, files::EntryType) {
      // The walk reports the root too, which is left out. The extra 1 drops the slash after the
      // root, so a file b in directory a is listed as a/b.
      if (entry != root_) found.push_back(entry.substr(root_.size() + 1));
      return Ok();
    });
    return found;
  }

  static mode_t modeOf(const std::string& path) {
    // lstat does not follow a link, so the mode is that of the entry itself. A missing entry gives
    // 0, which fails the mode comparisons instead of stopping the test.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
  }

  // A small page built by hand, so that saving is tested without parsing.
  static html::HtmlNode* page(html::Document& document, std::string_view text) {
    // The nodes are created through the document, so it must outlive the returned root. Each call
    // appends another html element, so a document should be passed here once.
    html::HtmlNode* htmlElement = document.CreateElement("html");
    html::HtmlNode* body = document.CreateElement("body");
    html::HtmlNode* paragraph = document.CreateElement("p");
    paragraph->AppendAttribute("class", "a&b");
    paragraph->AppendChild(document.CreateText(text));
    body->AppendChild(paragraph);
    htmlElement->AppendChild(body);
    document.root()->AppendChild(htmlElement);
    return document.root();
  }

  std::string root_;
  mode_t previousMask_ = 0;
};

TEST_F(HtmlFilesTest, SaveCreatesTheDirectoryChainWithMaskedModes) {
  html::Document document;
  const std::string target = path("a/b/c/index.html");
  ASSERT_TRUE(SaveHtml(target, *page(document, "x < y")));
  // The expected bytes come from the serializer itself, so this checks what reaches the disk and
  // not how markup is escaped.
  EXPECT_EQ(files::ReadFile(target).value(), html::Render(*document.root()));
  // The mask 07777 strips the file type from the mode and keeps the permission, set-id and sticky
  // bits.
  EXPECT_EQ(modeOf(path("a")) & 07777, 0755u);
  EXPECT_EQ(modeOf(path("a/b/c")) & 07777, 0755u);
  EXPECT_EQ(modeOf(target) & 07777, 0644u);
  // The exact list also proves that no temporary file remains in the new directory.
  EXPECT_EQ(entries(), (std::vector<std::string>{"a", "a/b", "a/b/c", "a/b/c/index.html"}));
}

TEST_F(HtmlFilesTest, SaveReplacesAFileAndWritesThroughALink) {
  html::Document document;
  page(document, "new");
  ASSERT_TRUE(files::WriteFile(path("old.html"), "old content that is longer than the page", 0644));
  ASSERT_TRUE(SaveHtml(path("old.html"), *document.root()));
  EXPECT_EQ(files::ReadFile(path("old.html")).value(), html::Render(*document.root()));

  ASSERT_TRUE(files::WriteFile(path("target.html"), "target", 0644));
  // The link's text is relative and is resolved from the link's own directory, so it points to
  // target.html beside it.
  ASSERT_EQ(::symlink("target.html", path("link.html").c_str()), 0);
  ASSERT_TRUE(SaveHtml(path("link.html"), *document.root()));
  struct stat info {};
  // Had the save renamed its temporary file over the link, lstat would find a regular file here
  // and target.html would keep its old text.
  ASSERT_EQ(::lstat(path("link.html").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(files::ReadFile(path("target.html")).value(), html::Render(*document.root()));
  // No temporary file is left beside the pages.
  EXPECT_EQ(entries(), (std::vector<std::string>{"link.html", "old.html", "target.html"}));
}

TEST_F(HtmlFilesTest, SaveFailsWithoutWritingWhenTheDirectoryCannotBeMade) {
  html::Document document;
  page(document, "x");
  // A regular file stands where a parent directory is needed, so the directory chain cannot be
  // made.
  ASSERT_TRUE(files::WriteFile(path("file"), "", 0644));
  const auto saved = SaveHtml(path("file/sub/index.html"), *document.root());
  ASSERT_FALSE(saved);
  // The message names the component that is in the way, not the deeper directory that was asked
  // for.
  EXPECT_EQ(saved.error().message, "mkdir " + path("file") + ": not a directory");
  EXPECT_EQ(entries(), std::vector<std::string>{"file"});
}

TEST_F(HtmlFilesTest, LoadParsesAWholeDocument) {
  ASSERT_TRUE(files::WriteFile(path("page.html"), "<title>T</title><p class=x>Caf&eacute;", 0644));
  auto document = LoadHtml(path("page.html"));
  ASSERT_TRUE(document) << document.error().message;
  // The input leaves out html, head, body and the closing p tag, which the parser supplies. The
  // entity comes back as the character itself, whose UTF-8 form is the two bytes C3 A9.
  EXPECT_EQ(html::Render(*(*document)->root()),
            "<html><head><title>T</title></head><body><p class=\"x\">Caf\xC3\xA9</p></body></html>");

  // What is saved loads back to the same page.
  ASSERT_TRUE(SaveHtml(path("copy/page.html"), *(*document)->root()));
  auto copy = LoadHtml(path("copy/page.html"));
  ASSERT_TRUE(copy) << copy.error().message;
  EXPECT_EQ(html::Render(*(*copy)->root()), html::Render(*(*document)->root()));
}

TEST_F(HtmlFilesTest, LoadReportsTheFileError) {
  const auto missing = LoadHtml(path("missing.html"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "open " + path("missing.html") + ": no such file or directory");
  // A directory can be opened for reading but not read, so the error names the read step, while
  // the missing file above already fails at open.
  const auto directory = LoadHtml(root_);
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().message, "read " + root_ + ": is a directory");
}

}  // namespace
}  // namespace zarn::util

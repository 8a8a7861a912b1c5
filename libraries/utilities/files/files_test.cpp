#include "libraries/utilities/files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace zarn::files {
namespace {

class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/zarn-files-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(FilesTest, SlashPaths) {
  const struct {
    const char* input;
    const char* clean;
    const char* dir;
    const char* base;
  } cases[] = {
      {"a//b/../c/", "a/c", "a/b/../c", "c"},
      {"", ".", ".", "."},
      {"/", "/", "/", "/"},
      {"../x", "../x", "..", "x"},
      {"/../x", "/x", "/..", "x"},
      {"site/", "site", "site", "site"},
      {"page.html", "page.html", ".", "page.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(CleanPath(c.input), c.clean);
    EXPECT_EQ(DirOf(c.input), CleanPath(c.dir));
    EXPECT_EQ(BaseOf(c.input), c.base);
  }
  EXPECT_EQ(JoinPath("out", "de/index.html"), "out/de/index.html");
  EXPECT_EQ(JoinPath("out", ""), "out");
  EXPECT_EQ(ExtensionOf("a.b/page.HTML"), ".HTML");
  EXPECT_EQ(ExtensionOf("a.b/page"), "");
  EXPECT_TRUE(StaysInside("de/../en/index.html"));
  EXPECT_FALSE(StaysInside("de/../../index.html"));
  EXPECT_FALSE(StaysInside("/etc/passwd"));
}

TEST(FilesTest, WalkVisitsRootThenEntriesInByteOrder) {
  ScratchDirectory scratch;
  const std::string root = scratch.path();
  ASSERT_TRUE(MakeDirectories(root + "/b/inner", 0755));
  ASSERT_TRUE(WriteFile(root + "/a.html", "a", 0644));
  ASSERT_TRUE(WriteFile(root + "/b/inner/c.html", "c", 0644));
  ASSERT_TRUE(WriteFile(root + "/B.html", "B", 0644));
  ASSERT_EQ(::symlink((root + "/b").c_str(), (root + "/link").c_str()), 0);
  std::vector<std::string> seen;
  ASSERT_TRUE(Walk(root, [&](const std::string& path, EntryType) {
    seen.push_back(path.substr(root.size()));
    return Ok();
  }));
  const std::vector<std::string> expected = {"", "/B.html", "/a.html", "/b", "/b/inner", "/b/inner/c.html", "/link"};
  EXPECT_EQ(seen, expected);

  auto missing = Walk(root + "/nope", [](const std::string&, EntryType) { return Ok(); });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "lstat " + root + "/nope: no such file or directory");
}

TEST(FilesTest, AtomicWriteReplacesWholeFileAndLinks) {
  ScratchDirectory scratch;
  const std::string target = scratch.path() + "/data.yaml";
  const std::string other = scratch.path() + "/other";
  ASSERT_TRUE(WriteFile(other, "keep", 0600));
  ASSERT_EQ(::symlink(other.c_str(), target.c_str()), 0);
  ASSERT_TRUE(WriteFileAtomic(target, "new", 0644));
  struct stat info {};
  ASSERT_EQ(::lstat(target.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(*ReadFile(target), "new");
  EXPECT_EQ(*ReadFile(other), "keep");
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path())) ++entries;
  EXPECT_EQ(entries, 2);

  auto intoDirectory = WriteFileAtomic(scratch.path(), "x", 0644);
  ASSERT_FALSE(intoDirectory);
  EXPECT_NE(intoDirectory.error().message.find("is a directory"), std::string::npos);
}

TEST(FilesTest, FailedWriteLeavesOldContent) {
  ScratchDirectory scratch;
  const std::string target = scratch.path() + "/missing-dir/file";
  EXPECT_FALSE(WriteFileAtomic(target, "x", 0644));
  EXPECT_FALSE(Exists(target));
  auto read = ReadFile(scratch.path() + "/none");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "open " + scratch.path() + "/none: no such file or directory");
}

TEST(FilesTest, PathsWithNulBytesAreRefused) {
  // The system would cut the path at the NUL and write somewhere else.
  ScratchDirectory scratch;
  const std::string path = scratch.path() + "/s" + std::string(1, '\0') + ".html";
  auto written = WriteFileAtomic(path, "x", 0644);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "open " + scratch.path() + "/s\\0.html: invalid argument");
  EXPECT_FALSE(WriteFile(path, "x", 0644));
  EXPECT_FALSE(ReadFile(path));
  EXPECT_FALSE(Exists(scratch.path() + "/s"));
}

TEST(FilesTest, IdentityTellsOneFileByAnyOfItsPaths) {
  ScratchDirectory scratch;
  const std::string file = scratch.path() + "/a.html";
  ASSERT_TRUE(WriteFile(file, "x", 0644));
  ASSERT_TRUE(WriteFile(scratch.path() + "/b.html", "x", 0644));
  ASSERT_EQ(::symlink("a.html", (scratch.path() + "/link.html").c_str()), 0);
  const auto identity = IdentityOf(file);
  ASSERT_TRUE(identity);
  for (const std::string& same : {scratch.path() + "/.//a.html", scratch.path() + "/link.html"}) {
    EXPECT_EQ(IdentityOf(same), identity) << same;
  }
  EXPECT_NE(IdentityOf(scratch.path() + "/b.html"), identity);
  EXPECT_FALSE(IdentityOf(scratch.path() + "/none.html"));
}

TEST(FilesTest, WorkingDirectoryGuardRestores) {
  ScratchDirectory scratch;
  const std::string before = *CurrentDirectory();
  {
    WorkingDirectoryGuard guard(scratch.path());
    EXPECT_EQ(*CurrentDirectory(), std::filesystem::canonical(scratch.path()).string());
  }
  EXPECT_EQ(*CurrentDirectory(), before);
}

}  // namespace
}  // namespace zarn::files

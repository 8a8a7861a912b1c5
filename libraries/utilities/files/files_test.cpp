#include "libraries/utilities/files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "libraries/utilities/pool/pool.h"

namespace zarn::files {
namespace {

class ScratchDirectory : public TemporaryDirectory {
 public:
  ScratchDirectory() : TemporaryDirectory("zarn-files-") {}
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
  ASSERT_EQ(::symlink("a.html", (root + "/page-link.html").c_str()), 0);
  ASSERT_EQ(::symlink("gone.html", (root + "/dangling.html").c_str()), 0);
  const auto walked = [](const std::string& from) {
    std::vector<std::string> seen;
    EXPECT_TRUE(Walk(from, [&](const std::string& path, EntryType type) {
      const char* kinds[] = {" file", " directory", " other"};
      seen.push_back(path.substr(from.size()) + kinds[static_cast<int>(type)]);
      return Ok();
    }));
    return seen;
  };
  // Inside the walk a link to a file is a file; a link to a directory or to
  // nothing is not followed.
  const std::vector<std::string> expected = {
      " directory",           "/B.html file",       "/a.html file",
      "/b directory",         "/b/inner directory", "/b/inner/c.html file",
      "/dangling.html other", "/link other",        "/page-link.html file"};
  EXPECT_EQ(walked(root), expected);
  // A root that is a link to a directory is walked.
  EXPECT_EQ(walked(root + "/link"),
            (std::vector<std::string>{" directory", "/inner directory", "/inner/c.html file"}));

  auto missing = Walk(root + "/nope", [](const std::string&, EntryType) { return Ok(); });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "stat " + root + "/nope: no such file or directory");
}

// The names in a directory, sorted.
std::vector<std::string> namesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool isLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

TEST(FilesTest, AtomicWritesGoThroughLinksToTheirTarget) {
  // Each case lays out links in "a" (the written path is a/page.html) and
  // maybe a target in "b"; the write must reach the file at the end of the
  // chain, keep every link, and leave no temporary file in either
  // directory.
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links;  // link path, what it points to
    const char* target;                                      // relative to the scratch root; null: error
    const char* error;                                       // after "write <path>: "
  } cases[] = {
      {"link into another directory", {{"a/page.html", "../b/real.html"}}, "b/real.html", nullptr},
      {"relative link in the same directory", {{"a/page.html", "real.html"}}, "a/real.html", nullptr},
      {"chain of links", {{"a/page.html", "next"}, {"a/next", "../b/real.html"}}, "b/real.html", nullptr},
      {"dangling link", {{"a/page.html", "../b/missing.html"}}, nullptr, "dangling link"},
      {"loop",
       {{"a/page.html", "other"}, {"a/other", "page.html"}},
       nullptr,
       "too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    const std::string root = scratch.path() + "/";
    ASSERT_TRUE(MakeDirectories(root + "a", 0755));
    ASSERT_TRUE(MakeDirectories(root + "b", 0755));
    ASSERT_TRUE(WriteFile(root + "b/real.html", "old", 0640));
    ASSERT_TRUE(WriteFile(root + "a/real.html", "old", 0640));
    for (const auto& [link, to] : c.links) ASSERT_EQ(::symlink(to, (root + link).c_str()), 0);
    const auto beforeA = namesIn(root + "a");
    const auto beforeB = namesIn(root + "b");

    auto written = WriteFileAtomic(root + "a/page.html", "new", 0644);
    if (c.target == nullptr) {
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().message, "write " + root + "a/page.html: " + c.error);
      EXPECT_EQ(*ReadFile(root + "b/real.html"), "old");
    } else {
      ASSERT_TRUE(written) << written.error().message;
      EXPECT_EQ(*ReadFile(root + c.target), "new");
      struct stat info {};
      ASSERT_EQ(::stat((root + c.target).c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0640u) << "the target keeps its permission bits";
    }
    for (const auto& [link, to] : c.links) EXPECT_TRUE(isLink(root + link)) << link;
    EXPECT_EQ(namesIn(root + "a"), beforeA);
    EXPECT_EQ(namesIn(root + "b"), beforeB);
  }
}

TEST(FilesTest, AtomicWritesOfTheLongestNamesAndIntoDirectories) {
  ScratchDirectory scratch;
  // The temporary name does not grow with the target's, so a name of the
  // longest length the file system takes can be written, new and again.
  const std::string longest = scratch.path() + "/" + std::string(250, 'n') + ".html";
  ASSERT_TRUE(WriteFileAtomic(longest, "first", 0644));
  ASSERT_TRUE(WriteFileAtomic(longest, "second", 0644));
  EXPECT_EQ(*ReadFile(longest), "second");
  EXPECT_EQ(namesIn(scratch.path()).size(), 1u);

  auto intoDirectory = WriteFileAtomic(scratch.path(), "x", 0644);
  ASSERT_FALSE(intoDirectory);
  EXPECT_NE(intoDirectory.error().message.find("is a directory"), std::string::npos);
}

// Both kinds of temporary file: unnamed until whole, and named from the
// start where the file system has no unnamed files.
class TemporaryFilesTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { UseNamedTemporariesForTesting(GetParam()); }
  void TearDown() override { UseNamedTemporariesForTesting(false); }
};

INSTANTIATE_TEST_SUITE_P(Files, TemporaryFilesTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& test) {
                           return test.param ? "Named" : "Unnamed";
                         });

TEST_P(TemporaryFilesTest, BatchesReplaceEveryTargetOrNone) {
  ScratchDirectory scratch;
  const std::string root = scratch.path() + "/";
  for (const char* name : {"a.html", "b.html"}) ASSERT_TRUE(WriteFile(root + name, "old", 0644));
  {
    WriteBatch batch;
    ASSERT_TRUE(batch.Stage(root + "a.html", "new a", 0644));
    ASSERT_TRUE(batch.Stage(root + "b.html", "new b", 0644));
    ASSERT_TRUE(batch.Stage(root + "c.html", "new c", 0644));
    // Staged, not yet visible: the targets are as they were, the
    // temporary files hidden and of no page's name.
    EXPECT_EQ(*ReadFile(root + "a.html"), "old");
    EXPECT_FALSE(Exists(root + "c.html"));
    for (const std::string& name : namesIn(root)) {
      if (name == "a.html" || name == "b.html") continue;
      EXPECT_TRUE(name.starts_with(".zarn-") && name.ends_with(".tmp")) << name;
    }
    // A staging failure: the caller drops the batch.
    EXPECT_FALSE(batch.Stage(root + "missing/d.html", "new d", 0644));
  }
  EXPECT_EQ(namesIn(root), (std::vector<std::string>{"a.html", "b.html"}));
  EXPECT_EQ(*ReadFile(root + "a.html"), "old");

  WriteBatch batch;
  ASSERT_TRUE(batch.Stage(root + "a.html", "new a", 0644));
  ASSERT_TRUE(batch.Stage(root + "c.html", "first c", 0644));
  // Content in pieces (an empty one among them) is written in their order;
  // a device gets them joined.
  const std::string_view pieces[] = {"sec", "", "ond", " c"};
  ASSERT_TRUE(batch.Stage(root + "c.html", std::span<const std::string_view>(pieces), 0644));
  ASSERT_TRUE(batch.Stage("/dev/null", std::span<const std::string_view>(pieces), 0644));
  ASSERT_TRUE(batch.Commit());
  EXPECT_EQ(*ReadFile(root + "a.html"), "new a");
  EXPECT_EQ(*ReadFile(root + "b.html"), "old");
  EXPECT_EQ(*ReadFile(root + "c.html"), "second c");
  EXPECT_EQ(namesIn(root), (std::vector<std::string>{"a.html", "b.html", "c.html"}));
}

// A file written piece by piece over a while: the target stays as it was
// until the commit, nothing of a page's name appears, a dropped one leaves
// nothing behind, and the target keeps its permission bits. Pieces of more
// than the few megabytes after which they are sent on to the disk, and an
// unnamed file that cannot be named any more when it is finished, whose
// content is then copied into a named one.
TEST_P(TemporaryFilesTest, StagingFilesTakeTheirContentPieceByPiece) {
  ScratchDirectory scratch;
  const std::string target = scratch.path() + "/site.yaml";
  ASSERT_TRUE(WriteFile(target, "old", 0644));
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  {
    auto dropped = StagingFile::Open(target, 0644);
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(dropped->Append("never seen"));
  }
  EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{"site.yaml"});

  std::string before = "old";
  for (const bool namedAtTheEnd : {false, true}) {
    SCOPED_TRACE(namedAtTheEnd);
    auto staging = StagingFile::Open(target, 0644);
    ASSERT_TRUE(staging);
    std::string expected;
    for (std::size_t i = 0; i < 40; ++i) {
      const std::string piece(i * 7919 % 400000, static_cast<char>('a' + (i + namedAtTheEnd) % 26));
      ASSERT_TRUE(staging->Append(piece));
      expected += piece;
    }
    const std::string_view last[] = {"", "the end"};
    ASSERT_TRUE(staging->Append(std::span<const std::string_view>(last)));
    expected += "the end";
    EXPECT_TRUE(*ReadFile(target) == before);
    for (const std::string& name : namesIn(scratch.path())) {
      if (name == "site.yaml") continue;
      EXPECT_TRUE(name.starts_with(".zarn-") && name.ends_with(".tmp")) << name;
    }
    if (namedAtTheEnd) UseNamedTemporariesForTesting(true);
    auto staged = staging->Finish();
    UseNamedTemporariesForTesting(GetParam());
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->Commit());
    EXPECT_TRUE(*ReadFile(target) == expected);
    before = expected;
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{"site.yaml"});
  }

  // A device gets the pieces joined at commit time; a directory is refused.
  auto device = StagingFile::Open("/dev/null", 0644);
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->Append("to nowhere"));
  auto staged = device->Finish();
  ASSERT_TRUE(staged);
  EXPECT_TRUE(staged->Commit());
  auto directory = StagingFile::Open(scratch.path(), 0644);
  ASSERT_FALSE(directory);
  EXPECT_NE(directory.error().message.find("is a directory"), std::string::npos);
}

TEST_P(TemporaryFilesTest, AWriteThatFailsHalfWayLeavesNoTemporaryFile) {
  ScratchDirectory scratch;
  const std::string target = scratch.path() + "/page.html";
  ASSERT_TRUE(WriteFile(target, "old", 0644));
  // A file-size limit makes the write fail part-way, as a full disk would.
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = previous;
  limited.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  auto written = WriteFileAtomic(target, std::string(4096, 'x'), 0644);
  // Written piece by piece, nothing after the failed piece is taken, as
  // it would not join what came before.
  auto staging = StagingFile::Open(target, 0644);
  ASSERT_TRUE(staging);
  ASSERT_TRUE(staging->Append("fits"));
  const Status tooLarge = staging->Append(std::string(4096, 'x'));
  const Status after = staging->Append("y");
  const auto finished = staging->Finish();
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "write " + target + ": file too large");
  EXPECT_FALSE(tooLarge);
  EXPECT_FALSE(after);
  EXPECT_FALSE(finished);
  EXPECT_EQ(*ReadFile(target), "old");
  EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{"page.html"});
}

// A pid that no process has now: that of a child that has ended.
pid_t endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

std::string temporaryName(pid_t owner, const char* number) {
  char name[64];
  std::snprintf(name, sizeof name, ".zarn-%08x-%s.tmp", static_cast<unsigned>(owner), number);
  return name;
}

TEST(FilesTest, WritingRemovesTemporaryFilesThatEndedRunsLeft) {
  ScratchDirectory scratch;
  const std::string root = scratch.path() + "/";
  const std::string debris = temporaryName(endedProcess(), "00000000000a");
  const std::string fresh = temporaryName(endedProcess(), "00000000000b");  // newer than this process
  const std::string live = temporaryName(1, "00000000000c");                // its process still runs
  const std::string lookalike = ".zarn-note.tmp";
  for (const std::string& name : {debris, live, lookalike, fresh})
    ASSERT_TRUE(WriteFile(root + name, "x", 0644));
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  for (const std::string& name : {debris, live, lookalike}) {
    ASSERT_EQ(::utimensat(AT_FDCWD, (root + name).c_str(), old, 0), 0);
  }
  const timespec future[2] = {{4000000000, 0}, {4000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root + fresh).c_str(), future, 0), 0);
  ASSERT_TRUE(WriteFileAtomic(root + "page.html", "p", 0644));
  std::vector<std::string> expected = {fresh, live, lookalike, "page.html"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(root), expected);
}

TEST(FilesTest, LocksMakeRunsTakeTurns) {
  ScratchDirectory scratch;
  const std::string data = scratch.path() + "/data.yaml";
  {
    auto first = LockFile(data, 0644, std::chrono::milliseconds(0));
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_TRUE(first->created());
    auto second = LockFile(data, 0644, std::chrono::milliseconds(0));
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().Is(kFileBusy));
    EXPECT_EQ(second.error().message, "lock " + data + ": held by another process");
  }
  // The file made for the lock alone is gone again.
  EXPECT_FALSE(Exists(data));

  ASSERT_TRUE(WriteFile(data, "old", 0644));
  auto holder = std::make_optional(*LockFile(data, 0644, std::chrono::milliseconds(0)));
  EXPECT_FALSE(holder->created());
  // A run waiting while the holder replaces the file must end up holding
  // the new file, so that a third run finds it busy.
  std::optional<Result<FileLock>> waiter;
  std::thread waiting([&] { waiter.emplace(LockFile(data, 0644, std::chrono::seconds(60))); });
  ASSERT_TRUE(WriteFileAtomic(data, "new", 0644));
  holder.reset();
  waiting.join();
  ASSERT_TRUE(*waiter) << (*waiter).error().message;
  EXPECT_FALSE(LockFile(data, 0644, std::chrono::milliseconds(0)));
  EXPECT_EQ(*ReadFile(data), "new");

  // A data file that is a link: the lock is on the file it points to.
  const std::string link = scratch.path() + "/link.yaml";
  ASSERT_EQ(::symlink("data.yaml", link.c_str()), 0);
  EXPECT_FALSE(LockFile(link, 0644, std::chrono::milliseconds(0)));
}

// Files of many megabytes are read in pieces side by side; the text is the
// file's, at the sizes around where that starts and between pieces.
TEST(FilesTest, LargeFilesReadInPiecesAreWhole) {
  ScratchDirectory scratch;
  const std::string path = scratch.path() + "/large.yaml";
  pool::SetJobsForTesting(4);
  for (const std::size_t size : {std::size_t{8} << 20, (std::size_t{8} << 20) + 1, (std::size_t{19} << 19) + 12345}) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + (i * 31 + i / 4096) % 26);
    ASSERT_TRUE(WriteFile(path, content, 0644));
    const auto read = ReadFile(path);
    ASSERT_TRUE(read) << size;
    EXPECT_TRUE(*read == content) << size;
  }
  pool::SetJobsForTesting(1);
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

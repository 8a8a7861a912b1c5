// Hostile specification files and destinations for `html sync`, `html cut`
// and the writers of the other commands: each must end with a clear error
// or a sound result, within bounded time and memory, and leave the user's
// existing files as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/hostile/bounded-run.h"
#include "tests/hostile/hostile-checks.h"

namespace zarn::hostile {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr const char* kSource =
    "<!DOCTYPE html><html><head><title>S</title></head><body><header><nav>Neu</nav></header>"
    "<main id=\"main\"><p>Text</p></main></body></html>";
constexpr const char* kDestination =
    "<!DOCTYPE html><html><head><title>D</title></head><body><header><nav>Alt</nav></header>"
    "<main><p>Eigen</p></main></body></html>";

// Source and destination pages beside the specification file.
void writePages(const Scratch& scratch) {
  WriteWhole(scratch / "site/source.html", kSource);
  WriteWhole(scratch / "site/pages/a.html", kDestination);
  WriteWhole(scratch / "site/pages/b.html", kDestination);
}

std::string syncSpecification(const std::string& selector) {
  return "sync:\n    - source:\n        selector: \"" + selector +
         "\"\n        path: source.html\n      destination:\n        path: pages\n";
}

std::string cutSpecification(const std::string& selector, const std::string& destination) {
  return "snippet:\n    - selector: \"" + selector +
         "\"\n      source: source.html\n      destination: " + destination + "\n";
}

Outcome sync(const Scratch& scratch, const Limits& limits = {}) {
  return RunBounded({"html", "sync", "-s", "site/sync.yaml"}, scratch.path(), limits);
}

Outcome cut(const Scratch& scratch, const Limits& limits = {}) {
  return RunBounded({"html", "cut", "-s", "site/cut.yaml"}, scratch.path(), limits);
}

TEST(HostileFilesTest, InvalidUtf8AndNulBytesInSpecificationFiles) {
  const std::string damaged[] = {
      "sync:\n    - source:\n        selector: \"head\xff\"\n        path: source.html\n",
      "sync:\n    - source:\n        selector: header\n        path: sou\0rce.html\n"s,
      "sync:\xc3\x28\n",
      "snippet:\n    - selector: \"#main\xed\xa0\x80\"\n      source: source.html\n      destination: "
      "s.html\n",
      "snippet:\n    - selector: \"#main\"\n      source: source.html\n      destination: \"s\\0.html\"\n",
      "snippet:\n    - selector: \"#ma\0in\"\n      source: source.html\n      destination: s.html\n"s,
  };
  for (const std::string& specification : damaged) {
    SCOPED_TRACE(specification);
    Scratch scratch;
    writePages(scratch);
    const bool isSync = specification.starts_with("sync");
    WriteWhole(scratch / (isSync ? "site/sync.yaml" : "site/cut.yaml"), specification);
    const auto before = Snapshot(scratch.path());
    const Outcome outcome = isSync ? sync(scratch) : cut(scratch);
    ExpectCleanError(outcome, 512);
    EXPECT_EQ(Snapshot(scratch.path()), before);
  }
}

TEST(HostileFilesTest, SelectorsNestedTenThousandLevelsInASyncSpecification) {
  const std::string selectors[] = {
      Repeat(":not(", 10000) + "nav" + Repeat(")", 10000),
      Repeat(":is(", 10000) + "nav" + Repeat(")", 10000),
      Repeat(":has(", 10000) + "nav" + Repeat(")", 10000),
      Repeat("header > ", 10000) + "nav",
  };
  for (const std::string& selector : selectors) {
    SCOPED_TRACE(selector.substr(0, 40));
    Scratch scratch;
    writePages(scratch);
    WriteWhole(scratch / "site/sync.yaml", syncSpecification(selector));
    const auto before = Snapshot(scratch.path());
    const Outcome outcome = sync(scratch);
    // The long chain of combinators is a valid selector that matches
    // nothing here; the nested ones are too deep. Either way the run fails
    // and writes nothing.
    ExpectCleanError(outcome, 512);
    EXPECT_EQ(Snapshot(scratch.path()), before);
  }
}

TEST(HostileFilesTest, SnippetDestinationThatIsADirectory) {
  Scratch scratch;
  writePages(scratch);
  WriteWhole(scratch / "site/cut.yaml", cutSpecification("#main", "pages"));
  const auto before = Snapshot(scratch.path());
  const Outcome outcome = cut(scratch);
  ExpectCleanError(outcome, 512);
  EXPECT_EQ(Snapshot(scratch.path()), before);
}

TEST(HostileFilesTest, ReadOnlyOutputDirectory) {
  // Permission bits do not bind root, so the run drops to an unprivileged
  // user; every other directory is open to it.
  Scratch scratch;
  WriteWhole(scratch / "in/index.html", kDestination);
  WriteWhole(scratch / "tpl/index.html", kTemplate);
  WriteWhole(scratch / "data/data.yaml", PageEntry("index.html", "T"));
  WriteWhole(scratch / "out/index.html", "<p>the user's page</p>");
  WriteWhole(scratch / "prepared/index.html", "<p>the user's template</p>");
  for (const char* open : {"in", "tpl", "data"}) chmod((scratch / open).c_str(), 0777);
  for (const char* closed : {"out", "prepared"}) chmod((scratch / closed).c_str(), 0555);
  const auto before = Snapshot(scratch.path());
  const Limits unprivileged = {.unprivileged = true};
  ExpectCleanError(RunBounded({"html", "generate", "-i", "tpl/", "-o", "out", "-d", "data"}, scratch.path(),
                              unprivileged));
  ExpectCleanError(
      RunBounded({"template", "prepare", "-i", "in", "-o", "prepared"}, scratch.path(), unprivileged));
  EXPECT_EQ(Snapshot(scratch.path()), before);
}

TEST(HostileFilesTest, DiskFullWhileWriting) {
  // A file-size limit makes every write past 4 KiB fail as on a full disk.
  // The data file of a prepare run (large through the modifications that
  // preparation keeps), the snippet of a cut run and the destination of a
  // sync run already exist and must keep their content.
  Scratch scratch;
  WriteWhole(scratch / "in/index.html", "<!DOCTYPE html><html><body><p>Kurz</p></body></html>");
  std::string modifications = "    modifications:\n        remove:\n";
  for (int i = 0; i < 200; ++i) modifications += "            - \"#entfernt-" + std::to_string(i) + "\"\n";
  WriteWhole(scratch / "prepared/data.yaml", PageEntry("index.html", "T", modifications));
  WriteWhole(scratch / "site/source.html", "<!DOCTYPE html><html><body><main id=\"main\">" +
                                               Repeat("<p>Ein Absatz</p>", 1000) + "</main></body></html>");
  WriteWhole(scratch / "site/snippet.html", "<main>old snippet</main>");
  WriteWhole(scratch / "site/pages/a.html", kDestination);
  WriteWhole(scratch / "site/cut.yaml", cutSpecification("#main", "snippet.html"));
  WriteWhole(scratch / "site/sync.yaml", syncSpecification("body"));
  const auto before = Snapshot(scratch.path());
  const Limits full = {.fileSizeBytes = 4096};
  ExpectCleanError(RunBounded({"template", "prepare", "-i", "in", "-o", "prepared"}, scratch.path(), full));
  ExpectCleanError(cut(scratch, full));
  ExpectCleanError(sync(scratch, full));
  // The small template waited for the data file and went with it: nothing
  // changed, and no temporary file is left.
  EXPECT_EQ(Snapshot(scratch.path()), before);
}

TEST(HostileFilesTest, DiskFullHalfWayThroughABatch) {
  // Under a file-size limit of 4 KiB the first file of each run can be
  // written and the second cannot: sync rewrites its small page a.html
  // before the large b.html, cut cuts its small snippet before the large
  // one. Neither run may leave the first file rewritten.
  Scratch scratch;
  const std::string large = Repeat("<p>Ein langer Absatz</p>", 400);
  WriteWhole(scratch / "site/source.html",
             "<!DOCTYPE html><html><body><header><nav>Neu</nav></header>"
             "<main id=\"small\">klein</main><main id=\"large\">" +
                 large + "</main></body></html>");
  WriteWhole(scratch / "site/pages/a.html", kDestination);
  WriteWhole(scratch / "site/pages/b.html",
             "<!DOCTYPE html><html><head><title>D</title></head><body><header><nav>Alt</nav></header>" +
                 large + "</body></html>");
  WriteWhole(scratch / "site/pages/c.html", kDestination);
  WriteWhole(scratch / "site/sync.yaml", syncSpecification("header"));
  WriteWhole(scratch / "site/small.html", "<main>old small</main>");
  WriteWhole(scratch / "site/large.html", "<main>old large</main>");
  WriteWhole(scratch / "site/cut.yaml", cutSpecification("#small", "small.html") +
                                            "    - selector: \"#large\"\n      source: source.html\n"
                                            "      destination: large.html\n");
  const auto before = Snapshot(scratch.path());
  const Limits full = {.fileSizeBytes = 4096};
  ExpectCleanError(sync(scratch, full));
  ExpectCleanError(cut(scratch, full));
  EXPECT_EQ(Snapshot(scratch.path()), before);
  // Without the limit both runs go through.
  ExpectSuccess(sync(scratch));
  ExpectSuccess(cut(scratch));
  EXPECT_NE(ReadWhole(scratch / "site/pages/a.html").find("Neu"), std::string::npos);
  EXPECT_EQ(ReadWhole(scratch / "site/small.html"), "<main id=\"small\">klein</main>");
}

// Starts zarn with `args` in `directory` without waiting for it.
pid_t startZarn(const std::vector<std::string>& args, const std::string& directory) {
  std::vector<std::string> words = {ZARN_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(directory.c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

TEST(HostileFilesTest, RunsKilledAtAnyMomentLeaveWholeFilesAndNoDebrisThatStays) {
  // Sync runs killed at moments spread over their length: every page holds
  // either its old or its new content, nothing else in the directory looks
  // like a page, and the next run removes what the killed ones left.
  Scratch scratch;
  const std::string filler = Repeat("<p>Ein Absatz, der die Seite groß macht.</p>", 2000);
  WriteWhole(scratch / "site/source.html", std::string(kSource));
  constexpr int kPages = 40;
  auto pageName = [](int i) { return "p" + std::to_string(100 + i) + ".html"; };
  const std::string old =
      "<!DOCTYPE html><html><head><title>D</title></head><body><header><nav>Alt</nav>"
      "</header>" +
      filler + "</body></html>";
  for (int i = 0; i < kPages; ++i) WriteWhole(scratch / ("site/pages/" + pageName(i)), old);
  WriteWhole(scratch / "site/sync.yaml", syncSpecification("header"));
  ExpectSuccess(sync(scratch));
  const std::string synced = ReadWhole(scratch / ("site/pages/" + pageName(0)));
  ASSERT_NE(synced, old);
  for (int i = 0; i < kPages; ++i) WriteWhole(scratch / ("site/pages/" + pageName(i)), old);

  for (const int delayMicroseconds : {500, 2000, 5000, 10000, 20000, 40000, 80000}) {
    SCOPED_TRACE(delayMicroseconds);
    const pid_t run = startZarn({"html", "sync", "-s", "site/sync.yaml"}, scratch.path());
    ASSERT_GT(run, 0);
    usleep(delayMicroseconds);
    kill(run, SIGKILL);
    int status = 0;
    waitpid(run, &status, 0);
    for (const auto& entry : fs::directory_iterator(scratch / "site/pages")) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".zarn-") && name.ends_with(".tmp")) continue;
      ASSERT_TRUE(name.starts_with("p") && name.ends_with(".html")) << name;
      const std::string content = ReadWhole(entry.path().string());
      EXPECT_TRUE(content == old || content == synced) << name << " holds a part";
    }
  }
  ExpectSuccess(sync(scratch));
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(scratch / "site/pages")) {
    EXPECT_EQ(ReadWhole(entry.path().string()), synced) << entry.path();
    ++entries;
  }
  EXPECT_EQ(entries, kPages);
}

TEST(HostileFilesTest, WritesToAFullDevice) {
  // Nodes like /dev/full inside the scratch directory, so that a command
  // that replaced one, rather than writing to it, cannot harm the system's
  // own. Writing there fails with "no space left on device"; the nodes must
  // stay devices.
  Scratch scratch;
  for (const char* name : {"full-snippet", "full-data"}) {
    if (mknod((scratch / name).c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
      GTEST_SKIP() << "cannot make a device node here";
    }
  }
  const auto isDevice = [&](const char* name) {
    struct stat info {};
    return stat((scratch / name).c_str(), &info) == 0 && S_ISCHR(info.st_mode);
  };
  writePages(scratch);
  WriteWhole(scratch / "in/index.html", kDestination);
  WriteWhole(scratch / "site/cut.yaml", cutSpecification("#main", "../full-snippet"));
  ExpectCleanError(cut(scratch));
  EXPECT_TRUE(isDevice("full-snippet")) << "the snippet replaced the device";
  // The data file of a prepare run, which is read first: the device's
  // endless bytes must not be read into memory.
  ExpectCleanError(RunBounded({"template", "prepare", "-i", "in", "-o", "prepared", "-d", "../full-data"},
                              scratch.path(), {.cpuSeconds = 20, .memoryMegabytes = 512}),
                   512);
  EXPECT_TRUE(isDevice("full-data")) << "the data file replaced the device";
}

}  // namespace
}  // namespace zarn::hostile

// What a user sees of a run in a terminal: coloured labels, and below info
// level a progress line that warnings interrupt and the end clears.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/run-zarn.h"

namespace zarn::testing {
namespace {

namespace fs = std::filesystem;

// Runs zarn with a pseudo-terminal as standard output and error and
// returns all it wrote there.
std::string runInTerminal(const std::vector<std::string>& args, const std::string& directory,
                          const std::string& level) {
  std::vector<std::string> words = {ZARN_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string levelSetting = "ZARN_LOG_LEVEL=" + level;
  std::vector<char*> environment = {const_cast<char*>("TERM=xterm"), const_cast<char*>(levelSetting.c_str()),
                                    const_cast<char*>("ZARN_JOBS=2"), nullptr};
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    if (::chdir(directory.c_str()) != 0) _exit(127);
    ::execve(argv[0], argv.data(), environment.data());
    _exit(127);
  }
  if (child < 0) return "<no pseudo-terminal>";
  std::string transcript;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the child has closed its side
    transcript.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(terminal);
  return transcript;
}

TEST(TerminalTest, ProgressLineAndColours) {
  ScratchDirectory scratch;
  const fs::path pages = fs::path(scratch.path()) / "pages";
  fs::create_directories(pages);
  for (const char* name : {"a.html", "b.html", "c.html"}) {
    std::ofstream(pages / name) << "<html><body><p>Some text</p><p>…</p></body></html>";
  }
  const std::vector<std::string> prepare = {"template", "prepare", "-i", "pages", "-o", "out"};

  const std::string warned = runInTerminal(prepare, scratch.path(), "warn");
  EXPECT_EQ(warned.find("INFO"), std::string::npos) << warned;
  EXPECT_NE(warned.find("\x1b[33m\x1b[1mWARN\x1b[m Could not build text key for: 'Parent struct for (…)"), std::string::npos)
      << warned;
  // Drawn at the first page done.
  EXPECT_NE(warned.find("1 of 3 pages/a.html"), std::string::npos) << warned;
  const std::string clear = "\r\x1b[K";
  EXPECT_TRUE(warned.ends_with(clear)) << warned;
  // The next page's warnings clear the line before they are written.
  EXPECT_NE(warned.find("1 of 3 pages/a.html" + clear), std::string::npos) << warned;

  // At info level every line is shown and no progress line.
  const std::string informed = runInTerminal(prepare, scratch.path(), "info");
  EXPECT_NE(informed.find("\x1b[32mINFO\x1b[m Prepare pages/c.html"), std::string::npos) << informed;
  EXPECT_EQ(informed.find(" of 3 "), std::string::npos) << informed;
  EXPECT_EQ(informed.find(clear), std::string::npos) << informed;
}

}  // namespace
}  // namespace zarn::testing

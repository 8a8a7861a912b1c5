// What a user sees of a run in a terminal: coloured labels, and below info
// level a progress line that warnings interrupt and the end clears.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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

// The messages of a transcript or a log, without time stamps, colours and
// carriage returns, one per line.
std::vector<std::string> messagesOf(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] == '\x1b') {
      while (i < text.size() && text[i] != 'm' && text[i] != 'K') ++i;
      continue;
    }
    plain.push_back(text[i]);
  }
  std::vector<std::string> lines;
  std::istringstream in(plain);
  for (std::string line; std::getline(in, line);) {
    // "YYYY/MM/DD HH:MM:SS " before the label of a log line.
    if (line.size() > 20 && line[4] == '/' && line[7] == '/' && line[13] == ':') line.erase(0, 20);
    lines.push_back(line);
  }
  return lines;
}

// A terminal is written to while the run goes on: every line reaches it, in
// the order of a run into a file, and the command's error comes after the
// last log line.
TEST(TerminalTest, EveryLineInOrderBeforeTheErrors) {
  ScratchDirectory scratch;
  const fs::path pages = fs::path(scratch.path()) / "pages";
  fs::create_directories(pages);
  for (int page = 0; page < 40; ++page) {
    std::ofstream html(pages / ("p" + std::to_string(page) + ".html"));
    html << "<html><body>";
    for (int text = 0; text < 60; ++text) html << "<p>Text number " << text << " of page " << page << "</p><p>…</p>";
    html << "</body></html>";
  }
  // The data file cannot be written: the error comes at the end of the run.
  const std::vector<std::string> prepare = {"template", "prepare", "-i", "pages", "-o", "out",
                                            "-d",       "missing/data.yaml"};

  const RunResult toFile = RunZarn(ZARN_BINARY, prepare, scratch.path());
  ASSERT_EQ(toFile.status, 1) << toFile.out;
  std::vector<std::string> expected = messagesOf(toFile.out);
  ASSERT_EQ(expected.size(), 2u) << toFile.out;  // the version line and the error
  const std::vector<std::string> logged = messagesOf(toFile.err);
  ASSERT_GT(logged.size(), 7000u);
  expected.insert(expected.begin() + 1, logged.begin(), logged.end());

  fs::remove_all(fs::path(scratch.path()) / "out");
  EXPECT_EQ(messagesOf(runInTerminal(prepare, scratch.path(), "info")), expected);
}

}  // namespace
}  // namespace zarn::testing

#include "libraries/utilities/log/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

namespace zarn::log {
namespace {

TEST(LogLineTest, TimeTextIsLocalTimeWithPaddedFields) {
  const char* saved = std::getenv("TZ");
  const std::string previous = saved != nullptr ? saved : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(TimeText(0), "1970/01/01 00:00:00");
  EXPECT_EQ(TimeText(1704164645), "2024/01/02 03:04:05");
  ::setenv("TZ", "UTC-2", 1);  // two hours east
  ::tzset();
  EXPECT_EQ(TimeText(1704164645), "2024/01/02 05:04:05");
  if (saved != nullptr) {
    ::setenv("TZ", previous.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(LogCaptureTest, JoinsPartsAfterTheLabel) {
  std::vector<std::string> lines;
  const std::size_t warningsBefore = WarningCount();
  CaptureForTesting(&lines);
  Info("plain");
  Warn({"We want ", "", "the ID ", "id1000"});
  Error(std::string("Error ") + "x");
  CaptureForTesting(nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{"INFO plain", "WARN We want the ID id1000", "ERRO Error x"}));
  EXPECT_EQ(WarningCount() - warningsBefore, 1u);
}

TEST(LogCountTest, NounsAfterCounts) {
  EXPECT_EQ(Count(0, "page"), "0 pages");
  EXPECT_EQ(Count(1, "translation block"), "1 translation block");
  EXPECT_EQ(Count(12, "warning"), "12 warnings");
  EXPECT_EQ(Count(2, "entry", "entries"), "2 entries");
  EXPECT_EQ(Count(1, "entry", "entries"), "1 entry");
}

// Standard error sent to a file: no colour, one line per message, the time
// stamp, the label and the message joined from its parts.
TEST(LogStandardErrorTest, WritesLinesToAFile) {
  char path[] = "/tmp/zarn-log-test-XXXXXX";
  const int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  std::fflush(stderr);
  const int saved = ::dup(::fileno(stderr));
  ASSERT_GE(::dup2(file, ::fileno(stderr)), 0);
  Info({"Prepare ", "pages/a.html"});
  Warn("careful");
  Error({"Error ", "x", " while generating ", "a.html"});
  Info("done");
  Flush();
  ::dup2(saved, ::fileno(stderr));
  ::close(saved);
  ::close(file);

  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  ::unlink(path);
  const std::regex expected(
      "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d INFO Prepare pages/a\\.html\n"
      "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d WARN careful\n"
      "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d ERRO Error x while generating a\\.html\n"
      "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d INFO done\n");
  EXPECT_TRUE(std::regex_match(content.str(), expected)) << content.str();
}

}  // namespace
}  // namespace zarn::log

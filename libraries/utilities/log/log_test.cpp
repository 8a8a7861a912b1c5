#include "libraries/utilities/log/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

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

TEST(LogLevelTest, NamesAndThresholds) {
  EXPECT_EQ(LevelFrom("debug"), Level::Debug);
  EXPECT_EQ(LevelFrom("info"), Level::Info);
  EXPECT_EQ(LevelFrom("warn"), Level::Warn);
  EXPECT_EQ(LevelFrom("error"), Level::Error);
  for (const char* other : {"", "INFO", "warning", "err", " info"}) EXPECT_EQ(LevelFrom(other), std::nullopt);

  struct Case {
    Level threshold;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {Level::Debug, {"DEBU d", "INFO i", "WARN w", "ERRO e"}},
      {Level::Info, {"INFO i", "WARN w", "ERRO e"}},
      {Level::Warn, {"WARN w", "ERRO e"}},
      {Level::Error, {"ERRO e"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    CaptureForTesting(&lines);
    SetLevelForTesting(c.threshold);
    Debug("d");
    Info({"i"});
    Warn("w");
    Error({"e"});
    EXPECT_EQ(Enabled(Level::Info), c.threshold <= Level::Info);
    SetLevelForTesting(Level::Info);
    CaptureForTesting(nullptr);
    EXPECT_EQ(lines, c.lines) << static_cast<int>(c.threshold);
  }
}

// Batches filled on several threads come out in the order they are
// written, each whole, with what was rewritten in their chunks; lines for
// standard output keep their batch's order there.
TEST(LogBatchTest, WrittenInTheOrderGivenNotTheOrderFilled) {
  std::vector<std::string> lines;
  CaptureForTesting(&lines);
  testing::internal::CaptureStdout();
  constexpr int kBatches = 6;
  Batch batches[kBatches];
  std::vector<std::thread> threads;
  for (int i = kBatches - 1; i >= 0; --i) {
    threads.emplace_back([&batches, i] {
      batches[i].Open();
      Info({"batch ", std::to_string(i), " first"});
      if (i % 2 == 0) Print("out " + std::to_string(i));
      Warn({"batch ", std::to_string(i), " second"});
      batches[i].Close();
    });
    threads.back().join();  // later batches are filled first
  }
  Info("direct");
  // Batch 2 holds a chunk of standard error, one of standard output and
  // one of standard error again.
  ASSERT_EQ(batches[2].Chunks().size(), 3u);
  for (Batch::Chunk& chunk : batches[2].Chunks()) {
    for (std::size_t at = 0; (at = chunk.bytes.find('2', at)) != std::string::npos;)
      chunk.bytes.replace(at, 1, "two");
  }
  for (Batch& batch : batches) batch.Write();
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  CaptureForTesting(nullptr);
  std::vector<std::string> expected = {"INFO direct"};
  for (int i = 0; i < kBatches; ++i) {
    const std::string name = i == 2 ? "two" : std::to_string(i);
    expected.push_back("INFO batch " + name + " first");
    expected.push_back("WARN batch " + name + " second");
  }
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(out, "out 0\nout two\nout 4\n");
}

// Standard error sent to a temporary file while it lives; Text() puts it
// back and gives what was written.
class StandardErrorToFile {
 public:
  StandardErrorToFile() {
    file_ = ::mkstemp(path_);
    std::fflush(stderr);
    saved_ = ::dup(::fileno(stderr));
    redirected_ = file_ >= 0 && saved_ >= 0 && ::dup2(file_, ::fileno(stderr)) >= 0;
  }
  StandardErrorToFile(const StandardErrorToFile&) = delete;
  StandardErrorToFile& operator=(const StandardErrorToFile&) = delete;
  ~StandardErrorToFile() {
    restore();
    if (file_ >= 0) ::unlink(path_);
  }

  bool Redirected() const { return redirected_; }

  std::string Text() {
    restore();
    std::ifstream in(path_);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

 private:
  void restore() {
    if (saved_ >= 0) {
      ::dup2(saved_, ::fileno(stderr));
      ::close(saved_);
      saved_ = -1;
    }
    if (file_ >= 0 && !closed_) {
      ::close(file_);
      closed_ = true;
    }
  }

  char path_[32] = "/tmp/zarn-log-test-XXXXXX";
  int file_ = -1;
  int saved_ = -1;
  bool redirected_ = false;
  bool closed_ = false;
};

// Standard error sent to a file: no colour, one line per message, the time
// stamp, the label and the message joined from its parts.
TEST(LogStandardErrorTest, WritesLinesToAFile) {
  StandardErrorToFile standardError;
  ASSERT_TRUE(standardError.Redirected());
  Info({"Prepare ", "pages/a.html"});
  Debug("not written at info");
  Warn("careful");
  Batch batch;
  batch.Open();
  Info("from a batch");
  batch.Close();
  batch.Write();
  Error({"Error ", "x", " while generating ", "a.html"});
  Info("done");
  Flush();
  const std::string text = standardError.Text();
  const std::regex expected(
      "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d INFO Prepare pages/a\\.html\n"
      "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d WARN careful\n"
      "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d INFO from a batch\n"
      "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d ERRO Error x while generating a\\.html\n"
      "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d INFO done\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

// Megabytes of lines through batches filled side by side, with direct lines
// between them and lines longer than the buffers lines are collected in,
// written by the caller and by the writing thread: the file holds every
// line once, whole and in order.
TEST(LogStandardErrorTest, LargeBatchesKeepEveryLineInOrder) {
  for (const bool background : {false, true}) {
    WriteFilesInBackground(background);
    StandardErrorToFile standardError;
    ASSERT_TRUE(standardError.Redirected());
    constexpr int kBatches = 8;
    constexpr int kLines = 4000;
    // Line j of batch i: its numbers and a filler whose length varies, now
    // and then longer than a buffer of lines (128 KiB) and shorter than two,
    // so that the buffer grows.
    const auto filler = [](int i, int j) {
      const std::size_t length = j % 997 == 0 ? 150000 + static_cast<std::size_t>(j) * 40
                                              : static_cast<std::size_t>((i * 31 + j * 17) % 400);
      return std::string(length, static_cast<char>('a' + (i + j) % 26));
    };
    Batch batches[kBatches];
    std::vector<std::thread> threads;
    for (int i = 0; i < kBatches; ++i) {
      threads.emplace_back([&, i] {
        batches[i].Open();
        for (int j = 0; j < kLines; ++j)
          Info({"batch ", std::to_string(i), " line ", std::to_string(j), " ", filler(i, j)});
        batches[i].Close();
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kBatches; ++i) {
      Info({"between ", std::to_string(i)});
      batches[i].Write();
    }
    Flush();
    std::istringstream in(standardError.Text());
    std::string line;
    std::vector<std::string> got;
    while (std::getline(in, line)) got.push_back(line);
    std::vector<std::string> expected;
    for (int i = 0; i < kBatches; ++i) {
      expected.push_back("between " + std::to_string(i));
      for (int j = 0; j < kLines; ++j) {
        expected.push_back("batch " + std::to_string(i) + " line " + std::to_string(j) + " " + filler(i, j));
      }
    }
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      // "YYYY/MM/DD HH:MM:SS INFO " before the message.
      ASSERT_GT(got[k].size(), 25u) << k;
      ASSERT_EQ(got[k].substr(20, 5), "INFO ") << k;
      ASSERT_EQ(got[k].substr(25), expected[k]) << k;
    }
  }
  WriteFilesInBackground(false);
}

}  // namespace
}  // namespace zarn::log

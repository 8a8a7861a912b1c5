#include "libraries/utilities/log/log.h"

#include <spdlog/formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace zarn::log {
namespace {

std::vector<std::string>* capture = nullptr;
std::atomic<std::size_t> warnings{0};

constexpr std::string_view kLabels[] = {"INFO", "WARN", "ERRO"};

std::size_t indexOf(Level level) { return static_cast<std::size_t>(level); }

constexpr spdlog::level::level_enum toSpd(Level level) {
  switch (level) {
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Error:
      return spdlog::level::err;
    default:
      return spdlog::level::info;
  }
}

constexpr Level fromSpd(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::warn:
      return Level::Warn;
    case spdlog::level::err:
    case spdlog::level::critical:
      return Level::Error;
    default:
      return Level::Info;
  }
}

// The line layout as an spdlog formatter: the time text is made once per
// second instead of once per line (a run logs a line for every text), and
// the label is marked as the range a colour sink paints.
class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    const long long second =
        std::chrono::duration_cast<std::chrono::seconds>(msg.time.time_since_epoch()).count();
    if (second != second_ || timeText_.empty()) {
      timeText_ = TimeText(second);
      second_ = second;
    }
    const std::string_view label = kLabels[indexOf(fromSpd(msg.level))];
    const std::string_view message(msg.payload.data(), msg.payload.size());
    // Sized once and filled by copies.
    std::size_t at = dest.size();
    dest.resize(at + timeText_.size() + label.size() + message.size() + 3);
    char* line = dest.data();
    const auto put = [&](std::string_view text) {
      if (!text.empty()) std::memcpy(line + at, text.data(), text.size());
      at += text.size();
    };
    put(timeText_);
    line[at++] = ' ';
    msg.color_range_start = at;
    put(label);
    msg.color_range_end = at;
    line[at++] = ' ';
    put(message);
    line[at] = '\n';
  }
  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<LineFormatter>(); }

 private:
  std::string timeText_;
  long long second_ = 0;
};

// Standard error when it is not a terminal: lines collect in a buffer that
// is written when it fills, on errors, on Flush and when the logger goes at
// exit. A run can warn thousands of times, and a write call per line would
// cost more than the run's own work. Nothing else writes to standard error,
// so the order of lines is kept.
class BufferedStderrSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  BufferedStderrSink() { pending_.reserve(kBufferBytes + 4096); }
  BufferedStderrSink(const BufferedStderrSink&) = delete;
  BufferedStderrSink& operator=(const BufferedStderrSink&) = delete;
  ~BufferedStderrSink() override { flush_(); }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    line_.clear();
    formatter_->format(msg, line_);
    pending_.append(line_.data(), line_.size());
    if (pending_.size() >= kBufferBytes) flush_();
  }
  void flush_() override {
    if (pending_.empty()) return;
    std::fwrite(pending_.data(), 1, pending_.size(), stderr);
    std::fflush(stderr);
    pending_.clear();
  }

 private:
  static constexpr std::size_t kBufferBytes = 1 << 16;
  spdlog::memory_buf_t line_;
  std::string pending_;
};

spdlog::logger& logger() {
  static std::shared_ptr<spdlog::logger> instance = [] {
    spdlog::sink_ptr sink;
    if (::isatty(::fileno(stderr)) != 0) {
      sink = std::make_shared<spdlog::sinks::stderr_color_sink_st>(spdlog::color_mode::automatic);
    } else {
      sink = std::make_shared<BufferedStderrSink>();
    }
    auto made = std::make_shared<spdlog::logger>("zarn", std::move(sink));
    made->set_formatter(std::make_unique<LineFormatter>());
    made->set_level(spdlog::level::info);
    made->flush_on(spdlog::level::err);
    return made;
  }();
  return *instance;
}

// The message of a line given in parts, joined in a buffer kept between
// lines.
std::string_view joined(std::initializer_list<std::string_view> parts) {
  static std::string message;
  message.clear();
  for (const std::string_view part : parts) message.append(part);
  return message;
}

}  // namespace

std::string TimeText(long long secondsSinceEpoch) {
  const auto seconds = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return "0000/00/00 00:00:00";
  char text[64];
  const int length =
      std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

void Write(Level level, std::initializer_list<std::string_view> parts) {
  // Counted whether or not the line is written.
  if (level == Level::Warn) warnings.fetch_add(1, std::memory_order_relaxed);
  if (capture != nullptr) {
    std::string line(kLabels[indexOf(level)]);
    line += ' ';
    for (const std::string_view part : parts) line.append(part);
    capture->push_back(std::move(line));
    return;
  }
  try {
    const std::string_view message = parts.size() == 1 ? *parts.begin() : joined(parts);
    logger().log(toSpd(level), spdlog::string_view_t(message.data(), message.size()));
  } catch (...) {
    // A failing log write (out of memory) must never end a run.
  }
}

void Write(Level level, std::string_view message) { Write(level, {message}); }

std::string Count(std::size_t count, std::string_view noun, std::string_view plural) {
  std::string text = std::to_string(count);
  text += ' ';
  if (count == 1) {
    text += noun;
  } else if (!plural.empty()) {
    text += plural;
  } else {
    text += noun;
    text += 's';
  }
  return text;
}

std::size_t WarningCount() { return warnings.load(std::memory_order_relaxed); }

void Flush() {
  if (capture != nullptr) return;
  try {
    logger().flush();
  } catch (...) {
  }
}

void CaptureForTesting(std::vector<std::string>* lines) { capture = lines; }

}  // namespace zarn::log

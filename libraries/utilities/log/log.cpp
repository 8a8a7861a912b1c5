#include "libraries/utilities/log/log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <unistd.h>

#include <cstdio>
#include <memory>

namespace zarn::log {
namespace {

std::vector<std::string>* capture = nullptr;

constexpr std::string_view labelOf(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::warn:
      return "WARN";
    case spdlog::level::err:
    case spdlog::level::critical:
      return "ERRO";
    default:
      return "INFO";
  }
}

// Writes the four-letter level label for the "%*" pattern flag.
class LevelLabel final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm& /*time*/,
              spdlog::memory_buf_t& dest) override {
    const std::string_view label = labelOf(msg.level);
    dest.append(label.data(), label.data() + label.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelLabel>();
  }
};

// Standard error when it is not a terminal: written through the C stream's
// buffer and flushed on warnings, errors and at exit, instead of one write
// call per progress message.
class BufferedStderrSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    std::fwrite(formatted.data(), 1, formatted.size(), stderr);
  }
  void flush_() override { std::fflush(stderr); }
};

spdlog::logger& logger() {
  static std::shared_ptr<spdlog::logger> instance = [] {
    spdlog::sink_ptr sink;
    if (::isatty(::fileno(stderr)) != 0) {
      sink = std::make_shared<spdlog::sinks::stderr_color_sink_st>(spdlog::color_mode::automatic);
    } else {
      static char buffer[1 << 16];
      std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
      sink = std::make_shared<BufferedStderrSink>();
    }
    auto made = std::make_shared<spdlog::logger>("zarn", std::move(sink));
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<LevelLabel>('*').set_pattern("%Y/%m/%d %H:%M:%S %^%*%$ %v");
    made->set_formatter(std::move(formatter));
    made->set_level(spdlog::level::info);
    made->flush_on(spdlog::level::warn);
    return made;
  }();
  return *instance;
}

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

}  // namespace

void Write(Level level, std::string_view message) {
  if (capture != nullptr) {
    std::string line(labelOf(toSpd(level)));
    line += ' ';
    line += message;
    capture->push_back(std::move(line));
    return;
  }
  try {
    logger().log(toSpd(level), spdlog::string_view_t(message.data(), message.size()));
  } catch (...) {
    // A failing log write must never end a run.
  }
}

void Info(std::string_view message) { Write(Level::Info, message); }
void Warn(std::string_view message) { Write(Level::Warn, message); }
void Error(std::string_view message) { Write(Level::Error, message); }

void CaptureForTesting(std::vector<std::string>* lines) { capture = lines; }

}  // namespace zarn::log

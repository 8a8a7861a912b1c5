#include "libraries/utilities/log/log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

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

spdlog::logger& logger() {
  static std::shared_ptr<spdlog::logger> instance = [] {
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_st>(spdlog::color_mode::automatic);
    auto made = std::make_shared<spdlog::logger>("zarn", sink);
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<LevelLabel>('*').set_pattern("%Y/%m/%d %H:%M:%S %^%*%$ %v");
    made->set_formatter(std::move(formatter));
    made->set_level(spdlog::level::info);
    made->flush_on(spdlog::level::info);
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

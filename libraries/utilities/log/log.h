// The process-wide leveled logger. One line per message on standard error:
// "YYYY/MM/DD HH:MM:SS", the level label ("INFO", "WARN", "ERRO") and the
// message. Colour only where standard error is a terminal. Threshold: info.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarn::log {

enum class Level { Info, Warn, Error };

void Info(std::string_view message);
void Warn(std::string_view message);
void Error(std::string_view message);
void Write(Level level, std::string_view message);

// Test seam: while a capture is installed, messages are appended to it as
// "INFO message" (label, blank, message; no time stamp) instead of being
// written to standard error. Pass nullptr to write to standard error again.
void CaptureForTesting(std::vector<std::string>* lines);

}  // namespace zarn::log

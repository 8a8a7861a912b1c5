// The process-wide leveled logger. One line per message on standard error:
// "YYYY/MM/DD HH:MM:SS" (local time), the level label ("INFO", "WARN",
// "ERRO") and the message. The label is coloured only where standard error
// is a colour terminal. Threshold: info.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::log {

enum class Level { Info, Warn, Error };

void Write(Level level, std::string_view message);
// The message is the parts joined without separator; they are copied
// straight into the line, so callers need not build the message first.
void Write(Level level, std::initializer_list<std::string_view> parts);

inline void Info(std::string_view message) { Write(Level::Info, message); }
inline void Warn(std::string_view message) { Write(Level::Warn, message); }
inline void Error(std::string_view message) { Write(Level::Error, message); }
inline void Info(std::initializer_list<std::string_view> parts) { Write(Level::Info, parts); }
inline void Warn(std::initializer_list<std::string_view> parts) { Write(Level::Warn, parts); }
inline void Error(std::initializer_list<std::string_view> parts) { Write(Level::Error, parts); }

// How many warnings were logged since the process started (also those a
// capture took), for the summary line of a command.
std::size_t WarningCount();

// "1 page", "3 pages": a count and its noun for a message, the noun given
// in the singular and made plural with an "s" unless a plural is given.
std::string Count(std::size_t count, std::string_view noun, std::string_view plural = {});

// When standard error is not a terminal, lines are buffered and written when
// the buffer fills, on errors and at exit; this writes them out now.
void Flush();

// Test seam: while a capture is installed, messages are appended to it as
// "INFO message" (label, blank, message; no time stamp) instead of being
// written to standard error. Pass nullptr to write to standard error again.
void CaptureForTesting(std::vector<std::string>* lines);

// The time stamp of a point in time given as seconds since the epoch, in
// local time.
std::string TimeText(long long secondsSinceEpoch);

}  // namespace zarn::log

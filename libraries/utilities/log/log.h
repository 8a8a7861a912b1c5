// The process-wide leveled logger. One line per message on standard error:
// "YYYY/MM/DD HH:MM:SS" (local time), the level label ("DEBU", "INFO",
// "WARN", "ERRO") and the message. The label is coloured only where
// standard error is a colour terminal.
//
// ZARN_LOG_LEVEL (debug, info, warn or error; default info) sets the lowest
// level written; lines below it are not built at all. Lines are buffered:
// to a terminal they are handed at most every 50 ms and at once on a
// warning or an error to a thread that writes them while the run goes on;
// otherwise they are written (or handed to that thread, see
// WriteFilesInBackground) when a buffer fills, on an error and at exit. On a
// terminal the lines so far are written out before a line for standard
// output.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::log {

enum class Level { Debug, Info, Warn, Error };

namespace detail {
extern Level threshold;
}  // namespace detail

// Whether lines of this level are written. Callers that build parts of a
// message at some cost ask first.
inline bool Enabled(Level level) { return level >= detail::threshold; }

// The level that ZARN_LOG_LEVEL names, when it names one.
std::optional<Level> LevelFrom(std::string_view name);

void Write(Level level, std::string_view message);
// The message is the parts joined without separator; they are copied
// straight into the line, so callers need not build the message first.
void Write(Level level, std::initializer_list<std::string_view> parts);

inline void Debug(std::string_view message) { Write(Level::Debug, message); }
inline void Info(std::string_view message) { Write(Level::Info, message); }
inline void Warn(std::string_view message) { Write(Level::Warn, message); }
inline void Error(std::string_view message) { Write(Level::Error, message); }
inline void Debug(std::initializer_list<std::string_view> parts) { Write(Level::Debug, parts); }
inline void Info(std::initializer_list<std::string_view> parts) { Write(Level::Info, parts); }
inline void Warn(std::initializer_list<std::string_view> parts) { Write(Level::Warn, parts); }
inline void Error(std::initializer_list<std::string_view> parts) { Write(Level::Error, parts); }

// A line for standard output (not a log line, never dropped), kept in order
// with the log lines of a batch.
void Print(std::string_view line);

// How many warnings were logged since the process started (also those the
// level drops or a capture takes; those of a batch once it is written), for
// the summary line of a command.
std::size_t WarningCount();

// "1 page", "3 pages": a count and its noun for a message, the noun given
// in the singular and made plural with an "s" unless a plural is given.
std::string Count(std::size_t count, std::string_view noun, std::string_view plural = {});

// Writes the buffered lines out now, and waits until they are written.
void Flush();

// Whether lines for a file or a pipe are written on the thread that writes
// a terminal's (off until set): worth it where another core is free for it,
// a cost on a single core. Set at start-up.
void WriteFilesInBackground(bool on);

// The lines that one thread writes while a batch is open on it, held back
// until the batch is written: work done side by side logs into batches that
// are written in the order the work was given. The clock is read once, when
// the batch opens. Batches do not nest; a batch not written is dropped.
class Batch {
 public:
  Batch() = default;
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  ~Batch();

  // Collects the calling thread's lines from now on, until Close.
  void Open();
  // Stops collecting; the lines stay for Write. The thread that opened the
  // batch closes it.
  void Close();
  // Writes the lines out, on any thread, once the batch is closed.
  void Write();

  struct Chunk {
    bool toOutput = false;  // standard output instead of standard error
    bool urgent = false;    // holds a warning or an error
    std::string bytes;
  };

  // The lines held, in order, for a caller that rewrites their bytes
  // (whole lines stay whole lines) once the batch is closed.
  std::span<Chunk> Chunks() { return chunks_; }

 private:
  std::vector<Chunk> chunks_;
  std::size_t warnings_ = 0;
  bool open_ = false;
};

// A progress line on standard error, shown while it lives when lines below
// warnings are not written and standard error is a terminal: the items done
// of the items found and the current item. Cleared when it goes.
class Progress {
 public:
  explicit Progress(std::size_t total);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();

  // One more item is done; `current` is the one now shown.
  void Advance(std::string_view current);

 private:
  bool shown_ = false;
  std::size_t total_ = 0;
  std::size_t done_ = 0;
};

// Test seams: while a capture is installed, messages are appended to it as
// "INFO message" (label, blank, message; no time stamp) instead of being
// written to standard error (lines for standard output still go there).
// Pass nullptr to write to standard error again.
void CaptureForTesting(std::vector<std::string>* lines);
void SetLevelForTesting(Level level);

// The time stamp of a point in time given as seconds since the epoch, in
// local time.
std::string TimeText(long long secondsSinceEpoch);

}  // namespace zarn::log

#include "libraries/utilities/log/log.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

namespace zarn::log {
namespace detail {
Level threshold = [] {
  const char* name = std::getenv("ZARN_LOG_LEVEL");
  if (name == nullptr) return Level::Info;
  return LevelFrom(name).value_or(Level::Info);
}();
}  // namespace detail

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string>* capture = nullptr;
std::atomic<bool> filesInBackground{false};
std::atomic<std::size_t> warnings{0};

constexpr std::string_view kLabels[] = {"DEBU", "INFO", "WARN", "ERRO"};
// The label colours of a colour terminal: cyan, green, bold yellow, bold red.
constexpr std::string_view kColours[] = {"\033[36m", "\033[32m", "\033[33m\033[1m", "\033[31m\033[1m"};
constexpr std::string_view kColourEnd = "\033[m";
constexpr std::string_view kClearLine = "\r\033[K";

constexpr std::size_t kBufferBytes = 1 << 16;
// The size of the buffers that lines are written into. A batch's lines
// go into buffers of this size one after the other: a page can log
// megabytes, and one buffer grown to that size would copy them again and
// again into memory touched for the first time, while buffers of one size
// come back from the writer for the next lines.
constexpr std::size_t kChunkBytes = 1 << 17;
// A terminal takes fewer, larger writes: at most one per 50 ms.
constexpr std::size_t kTerminalBufferBytes = 1 << 22;
constexpr auto kTerminalInterval = std::chrono::milliseconds(50);

std::size_t indexOf(Level level) { return static_cast<std::size_t>(level); }

bool urgent(Level level) { return level >= Level::Warn; }

// The time stamp of the current second, made anew only when the second
// changes.
class Stamp {
 public:
  std::string_view Now() {
    const std::time_t now = std::time(nullptr);
    if (now != second_ || text_.empty()) {
      text_ = TimeText(now);
      second_ = now;
    }
    return text_;
  }

 private:
  std::string text_;
  std::time_t second_ = 0;
};

// The bytes of one line: time stamp, label (coloured or not) and the
// message.
std::size_t lineSize(std::string_view stamp, Level level, bool colour, std::initializer_list<std::string_view> parts) {
  std::size_t size = stamp.size() + kLabels[0].size() + 3;
  if (colour) size += kColours[indexOf(level)].size() + kColourEnd.size();
  for (const std::string_view part : parts) size += part.size();
  return size;
}

// Copies `size` bytes. Most pieces of a line are a few bytes long, and a
// call for each costs more than the copy: up to 32 bytes are copied by two
// moves of a fixed size that overlap.
void copyPiece(char* to, const char* from, std::size_t size) {
  if (size > 32) {
    std::memcpy(to, from, size);
  } else if (size >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size > 0) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
}

// Appends one line of `size` bytes (lineSize): time stamp, label (coloured
// or not) and the message.
void appendLine(std::string& out, std::size_t size, std::string_view stamp, Level level, bool colour,
                std::initializer_list<std::string_view> parts) {
  // Written in place, without filling the new bytes first. The size the
  // call hands over is not used: GCC 12's library hands over the grown
  // capacity instead of the size asked for when the string grows.
  const std::size_t start = out.size();
  out.resize_and_overwrite(start + size, [&](char* line, std::size_t) {
    std::size_t at = start;
    const auto put = [&](std::string_view text) {
      copyPiece(line + at, text.data(), text.size());
      at += text.size();
    };
    put(stamp);
    line[at++] = ' ';
    if (colour) put(kColours[indexOf(level)]);
    put(kLabels[indexOf(level)]);
    if (colour) put(kColourEnd);
    line[at++] = ' ';
    for (const std::string_view part : parts) put(part);
    line[at] = '\n';
    return start + size;
  });
}

void appendCaptured(std::string& out, Level level, std::initializer_list<std::string_view> parts) {
  out.append(kLabels[indexOf(level)]).push_back(' ');
  for (const std::string_view part : parts) out.append(part);
  out.push_back('\n');
}

void writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere to report a failing standard error
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The buffers of written lines, kept for the next lines: a run logs far
// more than it holds at once, and memory used before costs less than
// memory touched for the first time. At most kSpareBytes are kept.
class SpareBuffers {
 public:
  std::string Take() {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return {};
    std::string buffer = std::move(spare_.back());
    spare_.pop_back();
    bytes_ -= buffer.capacity();
    return buffer;
  }

  void Give(std::string& buffer) {
    if (buffer.capacity() < kMinSpare) return;
    std::lock_guard lock(mutex_);
    if (bytes_ + buffer.capacity() > kSpareBytes) return;
    buffer.clear();
    bytes_ += buffer.capacity();
    spare_.push_back(std::move(buffer));
  }

 private:
  static constexpr std::size_t kMinSpare = 1 << 12;
  static constexpr std::size_t kSpareBytes = std::size_t{64} << 20;
  std::mutex mutex_;
  std::vector<std::string> spare_;
  std::size_t bytes_ = 0;
};

SpareBuffers& spareBuffers() {
  static SpareBuffers* spare = new SpareBuffers;  // used until the process ends
  return *spare;
}

// Writes standard error's bytes on a thread of its own, so that the run
// goes on while they are written: a terminal takes its time with them (a
// pseudo-terminal takes some tens of megabytes a second, slower than a run
// can log), and a large run's lines are tens of megabytes for a file too,
// which would hold up the thread that writes them page after page. Buffers
// are written in the order they come and then kept for later lines; at
// most kMaxQueued bytes wait, after that the caller waits. The thread
// starts with the first bytes; where it cannot start, the caller writes.
class Writer {
 public:
  static constexpr std::size_t kMaxQueued = std::size_t{64} << 20;

  Writer() = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Takes the bytes over; `bytes` is left empty.
  void Write(std::string& bytes) {
    if (bytes.empty()) return;
    std::unique_lock lock(mutex_);
    if (!started_) {
      started_ = true;
      try {
        thread_ = std::thread([this] { run(); });
      } catch (...) {
        failed_ = true;
      }
    }
    if (failed_) {
      lock.unlock();
      writeAll(STDERR_FILENO, bytes);
      bytes.clear();
      return;
    }
    drained_.wait(lock, [&] { return queuedBytes_ < kMaxQueued; });
    queuedBytes_ += bytes.size();
    queued_.push_back(std::move(bytes));
    bytes = std::string();
    wake_.notify_one();
  }

  // Waits until every byte taken over is written.
  void Drain() {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [&] { return failed_ || !started_ || (queued_.empty() && !writing_); });
  }

 private:
  void run() {
    std::vector<std::string> writing;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
      if (queued_.empty()) return;  // stopping, nothing left
      writing.swap(queued_);
      queuedBytes_ = 0;
      writing_ = true;
      drained_.notify_all();
      lock.unlock();
      for (std::string& bytes : writing) {
        writeAll(STDERR_FILENO, bytes);
        spareBuffers().Give(bytes);
      }
      writing.clear();
      lock.lock();
      writing_ = false;
      drained_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  std::vector<std::string> queued_;
  std::size_t queuedBytes_ = 0;
  std::thread thread_;
  bool started_ = false;
  bool failed_ = false;
  bool writing_ = false;
  bool stopping_ = false;
};

// Standard error. Lines collect in a buffer: a run can log a line for every
// text of every page, and a write call per line would cost more than the
// run's own work. Nothing else writes to standard error, so the order of
// lines is kept. The progress line, when shown, is the last thing on the
// terminal: it is cleared before lines are written and drawn again after.
class Sink {
 public:
  Sink() : terminal_(::isatty(STDERR_FILENO) != 0) {
    const char* term = std::getenv("TERM");
    colour_ = terminal_ && term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
    pending_.reserve(kChunkBytes);
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() {
    std::lock_guard lock(mutex_);
    progress_.clear();
    flushLocked();
  }

  bool terminal() const { return terminal_; }
  bool colour() const { return colour_; }

  void Line(Level level, std::initializer_list<std::string_view> parts) {
    std::lock_guard lock(mutex_);
    const std::string_view stamp = stamp_.Now();
    appendLine(pending_, lineSize(stamp, level, colour_, parts), stamp, level, colour_, parts);
    afterAppend(urgent(level));
  }

  // Takes the bytes over (`bytes` is left empty or as it was).
  void Bytes(std::string& bytes, bool isUrgent) {
    std::lock_guard lock(mutex_);
    // A file or a pipe takes a batch of a buffer or more as it is, after
    // what waits, instead of a copy of it.
    if (!terminal_ && bytes.size() >= kBufferBytes) {
      flushLocked();
      hand(bytes);
      return;
    }
    pending_.append(bytes);
    afterAppend(isUrgent);
  }

  void Flush() {
    std::lock_guard lock(mutex_);
    flushLocked();
    writer_.Drain();
  }

  // Shows `text` as the progress line (none when empty): at once when
  // `now`, else with the next flush; drawing it more often than that would
  // cost more than the work it reports.
  void SetProgress(std::string_view text, bool now) {
    std::lock_guard lock(mutex_);
    if (text.empty() && progress_.empty() && !drawn_) return;
    progress_.assign(text);
    if (now || progress_.empty() || Clock::now() - lastFlush_ >= kTerminalInterval) flushLocked();
  }

  std::string StampNow() {
    std::lock_guard lock(mutex_);
    return std::string(stamp_.Now());
  }

 private:
  void afterAppend(bool isUrgent) {
    if (terminal_) {
      if (isUrgent || pending_.size() >= kTerminalBufferBytes || Clock::now() - lastFlush_ >= kTerminalInterval) {
        flushLocked();
      }
      return;
    }
    if (pending_.size() >= kBufferBytes || isUrgent) flushLocked();
  }

  void flushLocked() {
    if (terminal_ && (drawn_ || !progress_.empty())) {
      std::string out;
      out.reserve(pending_.size() + progress_.size() + 16);
      if (drawn_) out.append(kClearLine);
      out.append(pending_);
      if (!progress_.empty()) out.append(progress_);
      drawn_ = !progress_.empty();
      writer_.Write(out);
      pending_.clear();
    } else if (!pending_.empty()) {
      hand(pending_);
      if (pending_.capacity() < kChunkBytes) {
        pending_ = spareBuffers().Take();
        pending_.reserve(kChunkBytes);
      }
    }
    lastFlush_ = Clock::now();
  }

  // Writes the bytes, or hands them to the writing thread (then `bytes` is
  // left empty).
  void hand(std::string& bytes) {
    if (terminal_ || filesInBackground.load(std::memory_order_relaxed)) {
      writer_.Write(bytes);
    } else {
      writeAll(STDERR_FILENO, bytes);
      bytes.clear();
    }
  }

  std::mutex mutex_;
  bool terminal_;
  bool colour_ = false;
  std::string pending_;
  std::string progress_;
  bool drawn_ = false;
  Clock::time_point lastFlush_ = Clock::now();
  Stamp stamp_;
  // Declared last: gone first, after writing what it holds.
  Writer writer_;
};

Sink& sink() {
  static Sink instance;
  return instance;
}

// The batch open on this thread, if any, and its time stamp.
struct OpenBatch {
  std::vector<Batch::Chunk>* chunks = nullptr;
  std::size_t* warnings = nullptr;
  std::string stamp;
  bool colour = false;  // the labels are coloured
};
thread_local OpenBatch openBatch;

Batch::Chunk& newChunk(std::vector<Batch::Chunk>& chunks, bool toOutput) {
  std::string buffer = spareBuffers().Take();
  buffer.reserve(kChunkBytes);
  chunks.push_back({toOutput, false, std::move(buffer)});
  return chunks.back();
}

// The chunk of a batch that the next `bytes` bytes for standard output (or
// standard error) go to: the last one, unless it is for the other stream
// or full.
Batch::Chunk& chunkFor(std::vector<Batch::Chunk>& chunks, bool toOutput, std::size_t bytes) {
  if (chunks.empty()) return newChunk(chunks, toOutput);
  Batch::Chunk& last = chunks.back();
  if (last.toOutput != toOutput || (!last.bytes.empty() && last.bytes.size() + bytes > kChunkBytes)) {
    return newChunk(chunks, toOutput);
  }
  return last;
}

std::mutex captureMutex;

void captureBytes(std::string_view bytes) {
  std::lock_guard lock(captureMutex);
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    capture->emplace_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
}

std::size_t terminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col;
  return 80;
}

}  // namespace

std::optional<Level> LevelFrom(std::string_view name) {
  if (name == "debug") return Level::Debug;
  if (name == "info") return Level::Info;
  if (name == "warn") return Level::Warn;
  if (name == "error") return Level::Error;
  return std::nullopt;
}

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
  // Counted whether or not the line is written; a batch's warnings count
  // when the batch is written.
  if (level == Level::Warn) {
    if (openBatch.warnings != nullptr) {
      ++*openBatch.warnings;
    } else {
      warnings.fetch_add(1, std::memory_order_relaxed);
    }
  }
  if (!Enabled(level)) return;
  try {
    if (openBatch.chunks != nullptr) {
      const bool colour = openBatch.colour;
      const std::size_t size = lineSize(openBatch.stamp, level, colour, parts);
      Batch::Chunk& chunk = chunkFor(*openBatch.chunks, false, size);
      if (capture != nullptr) {
        appendCaptured(chunk.bytes, level, parts);
      } else {
        appendLine(chunk.bytes, size, openBatch.stamp, level, colour, parts);
      }
      chunk.urgent = chunk.urgent || urgent(level);
      return;
    }
    if (capture != nullptr) {
      std::string line;
      appendCaptured(line, level, parts);
      line.pop_back();
      std::lock_guard lock(captureMutex);
      capture->push_back(std::move(line));
      return;
    }
    sink().Line(level, parts);
  } catch (...) {
    // A failing log write (out of memory) must never end a run.
  }
}

void Write(Level level, std::string_view message) { Write(level, {message}); }

void Print(std::string_view line) {
  try {
    if (openBatch.chunks != nullptr) {
      Batch::Chunk& chunk = chunkFor(*openBatch.chunks, true, line.size() + 1);
      chunk.bytes.append(line).push_back('\n');
      return;
    }
  } catch (...) {
    return;
  }
  try {
    // On a terminal the log lines before it show first.
    if (capture == nullptr && sink().terminal()) sink().Flush();
  } catch (...) {
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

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
  sink().Flush();
}

void Batch::Open() {
  Close();
  chunks_.clear();
  warnings_ = 0;
  open_ = true;
  openBatch.chunks = &chunks_;
  openBatch.warnings = &warnings_;
  openBatch.colour = false;
  try {
    if (capture == nullptr) {
      openBatch.stamp = sink().StampNow();
      openBatch.colour = sink().colour();
    }
  } catch (...) {
  }
}

Batch::~Batch() { Close(); }

void Batch::Close() {
  if (!open_) return;
  if (openBatch.chunks == &chunks_) {
    openBatch.chunks = nullptr;
    openBatch.warnings = nullptr;
  }
  open_ = false;
}

void Batch::Write() {
  warnings.fetch_add(warnings_, std::memory_order_relaxed);
  warnings_ = 0;
  for (Chunk& chunk : chunks_) {
    if (chunk.toOutput) {
      try {
        if (capture == nullptr && sink().terminal()) sink().Flush();
      } catch (...) {
      }
      std::fwrite(chunk.bytes.data(), 1, chunk.bytes.size(), stdout);
    } else if (capture != nullptr) {
      captureBytes(chunk.bytes);
    } else {
      try {
        sink().Bytes(chunk.bytes, chunk.urgent);  // may take the buffer over
      } catch (...) {
      }
    }
    spareBuffers().Give(chunk.bytes);
  }
  chunks_.clear();
}

Progress::Progress(std::size_t total) {
  shown_ = !Enabled(Level::Info) && capture == nullptr && sink().terminal() && total > 0;
  total_ = total;
}

Progress::~Progress() {
  if (shown_) sink().SetProgress({}, true);
}

void Progress::Advance(std::string_view current) {
  ++done_;
  if (!shown_) return;
  try {
    std::string text = std::to_string(done_);
    text.append(" of ").append(std::to_string(total_)).append(" ");
    // One row of the terminal, or clearing it would leave the rows above:
    // a long name keeps its end.
    const std::size_t room = terminalColumns() - 1;
    if (text.size() + current.size() > room) {
      const std::size_t keep = room > text.size() + 3 ? room - text.size() - 3 : 0;
      text.append("...").append(current.substr(current.size() - std::min(keep, current.size())));
    } else {
      text.append(current);
    }
    sink().SetProgress(text, done_ == 1);
  } catch (...) {
  }
}

void WriteFilesInBackground(bool on) {
  // What was handed over so far is written before the next lines.
  if (!on && filesInBackground.load(std::memory_order_relaxed) && capture == nullptr) sink().Flush();
  filesInBackground.store(on, std::memory_order_relaxed);
}

void CaptureForTesting(std::vector<std::string>* lines) { capture = lines; }

void SetLevelForTesting(Level level) { detail::threshold = level; }

}  // namespace zarn::log

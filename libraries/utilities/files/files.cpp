#include "libraries/utilities/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "libraries/utilities/pool/pool.h"
#include "libraries/utilities/text/hash.h"

namespace zarn::files {
namespace {

// Content given in pieces, written one after the other.
using Pieces = std::span<const std::string_view>;

std::string reason(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

std::unexpected<Error> osError(std::string_view operation, std::string_view path, int error) {
  std::string message(operation);
  message += ' ';
  message += path;
  message += ": ";
  message += reason(error);
  return Fail(std::move(message));
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

Status writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return osError("write", path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return Ok();
}

// A path holding a NUL byte would be cut short by the system: refuse it.
bool hasNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// The path for messages, NUL bytes shown as "\0".
std::string shown(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '\0') {
      out += "\\0";
    } else {
      out += c;
    }
  }
  return out;
}

EntryType typeOf(mode_t mode) {
  if (S_ISDIR(mode)) return EntryType::Directory;
  if (S_ISREG(mode)) return EntryType::File;
  return EntryType::Other;
}

}  // namespace

namespace {

// A file of many megabytes is read in pieces side by side: one thread
// copying it into memory touched for the first time waits mostly for the
// system to hand that memory out, page by page.
constexpr std::size_t kPiecewiseRead = std::size_t{8} << 20;
constexpr std::size_t kReadPiece = std::size_t{1} << 20;

// Reads up to `count` bytes of `fd` from `offset` into `into`; returns how
// many came, fewer at the end of the file or when a read fails (`error`
// set).
std::size_t readAt(int fd, char* into, std::size_t count, std::size_t offset, int& error) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t read = ::pread(fd, into + got, count - got, static_cast<off_t>(offset + got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) error = errno;
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  return got;
}

// Reads the first `size` bytes of `fd` into `content` by pieces side by
// side; false when the file turned out shorter (`error` stays 0) or a read
// failed (`error` set).
bool readPieces(int fd, std::size_t size, std::string& content, int& error) {
  const std::size_t pieces = (size + kReadPiece - 1) / kReadPiece;
  std::vector<int> errors(pieces, 0);
  std::atomic<bool> shorter = false;
  // Room for the byte that shows the end, so that looking for it copies
  // nothing. The operation gets the size asked for, whatever
  // resize_and_overwrite passes (GCC 12 passes the grown capacity).
  content.reserve(size + 1);
  content.resize_and_overwrite(size, [&](char* data, std::size_t) {
    pool::RunEach(pieces, [&](std::size_t k) {
      const std::size_t at = k * kReadPiece;
      const std::size_t count = std::min(size - at, kReadPiece);
      if (readAt(fd, data + at, count, at, errors[k]) < count) shorter = true;
    });
    return size;
  });
  for (const int failed : errors) {
    if (failed != 0) {
      error = failed;
      return false;
    }
  }
  return !shorter;
}

}  // namespace

Result<std::string> ReadFile(const std::string& path) {
  if (hasNul(path)) return osError("open", shown(path), EINVAL);
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return osError("open", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return osError("stat", path, errno);
  if (S_ISDIR(info.st_mode)) return osError("read", path, EISDIR);
  // Devices and pipes can hand out bytes without end.
  if (!S_ISREG(info.st_mode)) return Fail("read " + path + ": not a regular file");
  // Read straight into the text, one byte more than the file's size so that
  // the end shows in the first pass; a file that grows meanwhile is read on
  // in larger steps. A large file's first bytes come by pieces; where it
  // shrank meanwhile, it is read again from the start.
  std::string content;
  const auto known = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
  std::size_t step = known + 1;
  int error = 0;
  if (known >= kPiecewiseRead && pool::Jobs() > 1) {
    if (readPieces(fd.get(), known, content, error)) {
      step = 1;
    } else {
      if (error != 0) return osError("read", path, error);
      content.clear();
    }
  }
  bool atEnd = false;
  while (!atEnd && error == 0) {
    const std::size_t before = content.size();
    content.resize_and_overwrite(before + step, [&](char* data, std::size_t size) {
      const std::size_t got = readAt(fd.get(), data + before, size - before, before, error);
      atEnd = got < size - before;
      return before + got;
    });
    step = std::max(content.size(), std::size_t{1} << 16);
  }
  if (error != 0) return osError("read", path, error);
  return content;
}

Status WriteFile(const std::string& path, std::string_view bytes, mode_t mode) {
  if (hasNul(path)) return osError("open", shown(path), EINVAL);
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (fd.get() < 0) return osError("open", path, errno);
  if (auto written = writeAll(fd.get(), bytes, path); !written) return written;
  if (::close(fd.release()) != 0) return osError("close", path, errno);
  return Ok();
}

namespace {

// Temporary files are named ".zarn-" + 8 hex digits of the process id + "-"
// + 12 hex digits + ".tmp": a fixed length, hidden, and no page or data-file
// extension.
constexpr std::string_view kTemporaryPrefix = ".zarn-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kPidDigits = 8;
constexpr std::size_t kNumberDigits = 12;
constexpr std::size_t kTemporaryNameSize =
    kTemporaryPrefix.size() + kPidDigits + 1 + kNumberDigits + kTemporarySuffix.size();

timespec realTime() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// When this process started: temporary files of other, ended processes
// from before then are debris.
const timespec kProcessStart = realTime();

// Numbers for temporary names: one counter per process, starting at a value
// taken from the clock so that a process that reuses an earlier one's id
// rarely meets its names.
std::atomic<std::uint64_t> temporaryCounter{static_cast<std::uint64_t>(kProcessStart.tv_nsec) * 7919u +
                                            static_cast<std::uint64_t>(kProcessStart.tv_sec)};

// Cleared when linking an unnamed file into a directory fails for the whole
// system (no /proc and no privilege for an empty path).
std::atomic<bool> canLinkUnnamedFiles{true};

void appendHex(std::string& out, std::uint64_t value, std::size_t digits) {
  constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = digits; i > 0; --i) out += kDigits[(value >> (4 * (i - 1))) & 0xf];
}

std::string temporaryPath(const std::string& directory) {
  const std::uint64_t number = temporaryCounter.fetch_add(1, std::memory_order_relaxed);
  std::string path = directory;
  path += '/';
  path += kTemporaryPrefix;
  appendHex(path, static_cast<std::uint32_t>(::getpid()), kPidDigits);
  path += '-';
  appendHex(path, number, kNumberDigits);
  path += kTemporarySuffix;
  return path;
}

// The process id in a temporary file's name; 0 for any other name.
pid_t temporaryOwner(std::string_view name) {
  if (name.size() != kTemporaryNameSize || !name.starts_with(kTemporaryPrefix) ||
      !name.ends_with(kTemporarySuffix) || name[kTemporaryPrefix.size() + kPidDigits] != '-') {
    return 0;
  }
  std::uint64_t pid = 0;
  for (std::size_t i = kTemporaryPrefix.size(); i < name.size() - kTemporarySuffix.size(); ++i) {
    const char c = name[i];
    if (i == kTemporaryPrefix.size() + kPidDigits) continue;
    const bool digit = c >= '0' && c <= '9';
    if (!digit && !(c >= 'a' && c <= 'f')) return 0;
    if (i < kTemporaryPrefix.size() + kPidDigits)
      pid = pid * 16 + static_cast<std::uint64_t>(digit ? c - '0' : c - 'a' + 10);
  }
  return pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
}

bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Removes, once per directory and process, the temporary files that ended
// runs left in `directory`: older than this process and named after a
// process that no longer exists. Failures are ignored; the debris stays.
void removeStaleTemporaries(const std::string& directory) {
  static std::mutex mutex;
  static std::unordered_set<std::string, text::SeededHash, std::equal_to<>> cleaned;
  {
    std::lock_guard lock(mutex);
    if (!cleaned.insert(directory).second) return;
  }
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return;
  const int directoryFd = ::dirfd(listing);
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(listing)) {
    const pid_t owner = temporaryOwner(entry->d_name);
    if (owner == 0 || owner == self) continue;
    struct stat info {};
    if (::fstatat(directoryFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        !before(info.st_mtim, kProcessStart)) {
      continue;
    }
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(directoryFd, entry->d_name, 0);
  }
  ::closedir(listing);
}

// The file that a write to `path` replaces: `path` itself, or for a link the
// file at the end of its chain. `absent`, when given, is set when nothing is
// at `path` yet.
Result<std::string> writeTarget(const std::string& path, bool* absent = nullptr) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    // Nothing there yet (or a missing directory, which the write reports).
    if (errno == ENOENT) {
      if (absent != nullptr) *absent = true;
      return path;
    }
    return osError("open", path, errno);
  }
  if (!S_ISLNK(info.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    if (errno == ENOENT) return Fail("write " + path + ": dangling link");
    return osError("write", path, errno);
  }
  std::string target(resolved);
  std::free(resolved);
  return target;
}

// Gives the unnamed file `fd` the name `temporary`; false with errno set
// when that fails.
bool linkUnnamed(int fd, const std::string& temporary) {
  char procPath[40];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, procPath, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  return ::linkat(fd, "", AT_FDCWD, temporary.c_str(), AT_EMPTY_PATH) == 0;
}

// Opens a new temporary file of `directory` under a temporary name, which
// it returns in `name`.
Result<int> openNamed(const std::string& directory, const std::string& path, mode_t mode, std::string& name) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = temporaryPath(directory);
    const int opened = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (opened >= 0) return opened;
    if (errno != EEXIST) return osError("open", path, errno);
  }
  name.clear();
  return osError("open", path, EEXIST);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

StagingFile::StagingFile(StagingFile&& other) noexcept
    : staged_(std::move(other.staged_)),
      directory_(std::move(other.directory_)),
      fd_(std::exchange(other.fd_, -1)),
      keptMode_(other.keptMode_),
      durability_(other.durability_),
      written_(other.written_),
      sent_(other.sent_) {}

StagingFile& StagingFile::operator=(StagingFile&& other) noexcept {
  if (this != &other) {
    close();
    staged_ = std::move(other.staged_);
    directory_ = std::move(other.directory_);
    fd_ = std::exchange(other.fd_, -1);
    keptMode_ = other.keptMode_;
    durability_ = other.durability_;
    written_ = other.written_;
    sent_ = other.sent_;
  }
  return *this;
}

StagingFile::~StagingFile() { close(); }

void StagingFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  staged_.Discard();  // a named temporary file goes with it
}

Result<StagingFile> StagingFile::Open(const std::string& path, mode_t mode, Durability durability) {
  if (hasNul(path)) return osError("open", shown(path), EINVAL);
  bool absent = false;
  auto target = writeTarget(path, &absent);
  if (!target) return std::unexpected(std::move(target.error()));
  StagingFile staging;
  staging.durability_ = durability;
  StagedFile& staged = staging.staged_;
  staged.path_ = path;
  staged.target_ = std::move(*target);
  staged.mode_ = mode;
  struct stat existing {};
  if (!absent && ::stat(staged.target_.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return osError("open", path, EISDIR);
    if (!S_ISREG(existing.st_mode)) {
      staged.direct_ = true;
      return staging;
    }
    staging.keptMode_ = existing.st_mode & 07777;
  }
  staging.directory_ = DirOf(staged.target_);
  removeStaleTemporaries(staging.directory_);
  if (canLinkUnnamedFiles.load(std::memory_order_relaxed)) {
    // Read back only when the file cannot be named after all.
    staging.fd_ = ::open(staging.directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (staging.fd_ >= 0) return staging;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return osError("open", path, errno);
  }
  auto opened = openNamed(staging.directory_, path, mode, staged.temporary_);
  if (!opened) return std::unexpected(std::move(opened.error()));
  staging.fd_ = *opened;
  return staging;
}

Status StagingFile::Append(std::string_view bytes) {
  StagedFile& staged = staged_;
  if (staged.direct_) {
    staged.directBytes_.append(bytes);
    return Ok();
  }
  if (fd_ < 0) return osError("write", staged.path_, EBADF);
  // After a failed write the file is gone: what follows would not join.
  const auto failed = [&](Status status) {
    close();
    return status;
  };
  if (durability_ == Durability::NoFlush) {
    if (Status done = writeAll(fd_, bytes, staged.path_); !done) return failed(std::move(done));
    return Ok();
  }
  // Content that must reach the disk is sent on its way every few megabytes
  // while the rest is written, so that the wait at the end is for the last
  // part only.
  constexpr off_t kStep = off_t{4} << 20;
  while (!bytes.empty()) {
    const std::size_t take = std::min(bytes.size(), static_cast<std::size_t>(kStep));
    if (Status done = writeAll(fd_, bytes.substr(0, take), staged.path_); !done) return failed(std::move(done));
    bytes.remove_prefix(take);
    written_ += static_cast<off_t>(take);
    if (written_ - sent_ >= kStep) {
      // Only a hint: the sync at the end reports what fails.
      ::sync_file_range(fd_, sent_, written_ - sent_, SYNC_FILE_RANGE_WRITE);
      sent_ = written_;
    }
  }
  return Ok();
}

Status StagingFile::Append(std::span<const std::string_view> pieces) {
  for (const std::string_view piece : pieces) {
    if (Status appended = Append(piece); !appended) return appended;
  }
  return Ok();
}

Status StagingFile::finishFile(int fd) {
  const std::string& path = staged_.path_;
  if (keptMode_ && ::fchmod(fd, *keptMode_) != 0) return osError("chmod", path, errno);
  if (durability_ == Durability::Flush && ::fsync(fd) != 0) return osError("sync", path, errno);
  return Ok();
}

// Where an unnamed file cannot be named (no /proc, no privilege for an
// empty path), its content is copied into a named one.
Status StagingFile::nameUnnamed() {
  const std::string& path = staged_.path_;
  for (int attempt = 0; canLinkUnnamedFiles.load(std::memory_order_relaxed); ++attempt) {
    if (attempt == 16) return osError("open", path, EEXIST);
    std::string temporary = temporaryPath(directory_);
    if (linkUnnamed(fd_, temporary)) {
      staged_.temporary_ = std::move(temporary);
      return Ok();
    }
    if (errno == EEXIST) continue;
    if (errno != ENOENT && errno != EPERM) return osError("open", path, errno);
    canLinkUnnamedFiles.store(false, std::memory_order_relaxed);
  }
  std::string name;
  auto opened = openNamed(directory_, path, staged_.mode_, name);
  if (!opened) return std::unexpected(std::move(opened.error()));
  Descriptor copy(*opened);
  staged_.temporary_ = std::move(name);  // removed on failure from here on
  std::vector<char> buffer(std::size_t{1} << 16);
  int error = 0;
  for (std::size_t from = 0;;) {
    const std::size_t got = readAt(fd_, buffer.data(), buffer.size(), from, error);
    if (error != 0) return osError("read", path, error);
    if (Status done = writeAll(copy.get(), std::string_view(buffer.data(), got), path); !done) return done;
    if (got < buffer.size()) break;
    from += got;
  }
  if (Status finished = finishFile(copy.get()); !finished) return finished;
  if (::close(copy.release()) != 0) return osError("close", path, errno);
  return Ok();
}

Result<StagedFile> StagingFile::Finish() {
  if (staged_.direct_) return std::move(staged_);
  const std::string& path = staged_.path_;
  if (fd_ < 0) return osError("write", path, EBADF);
  if (Status finished = finishFile(fd_); !finished) return std::unexpected(finished.error());
  if (staged_.temporary_.empty()) {
    if (Status named = nameUnnamed(); !named) return std::unexpected(named.error());
  }
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return osError("close", path, errno);
  return std::move(staged_);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      direct_(std::exchange(other.direct_, false)),
      directBytes_(std::move(other.directBytes_)),
      mode_(other.mode_) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    temporary_ = std::exchange(other.temporary_, {});
    direct_ = std::exchange(other.direct_, false);
    directBytes_ = std::move(other.directBytes_);
    mode_ = other.mode_;
  }
  return *this;
}

StagedFile::~StagedFile() { Discard(); }

Status StagedFile::Commit() {
  if (direct_) {
    direct_ = false;
    const std::string bytes = std::move(directBytes_);
    return WriteFile(path_, bytes, mode_);
  }
  if (temporary_.empty()) return Ok();
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    Discard();
    return osError("rename", path_, error);
  }
  temporary_.clear();
  return Ok();
}

void StagedFile::Discard() {
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  direct_ = false;
  directBytes_.clear();
}

Result<StagedFile> StageFile(const std::string& path, std::string_view bytes, mode_t mode,
                             Durability durability) {
  const std::string_view one[] = {bytes};
  return StageFile(path, Pieces(one), mode, durability);
}

Result<StagedFile> StageFile(const std::string& path, Pieces bytes, mode_t mode, Durability durability) {
  auto staging = StagingFile::Open(path, mode, durability);
  if (!staging) return std::unexpected(std::move(staging.error()));
  if (Status appended = staging->Append(bytes); !appended) return std::unexpected(appended.error());
  return staging->Finish();
}

Status WriteBatch::Stage(const std::string& path, std::string_view bytes, mode_t mode,
                         Durability durability) {
  const std::string_view one[] = {bytes};
  return Stage(path, Pieces(one), mode, durability);
}

Status WriteBatch::Stage(const std::string& path, Pieces bytes, mode_t mode, Durability durability) {
  auto staged = StageFile(path, bytes, mode, durability);
  if (!staged) return std::unexpected(std::move(staged.error()));
  files_.push_back(std::move(*staged));
  return Ok();
}

void WriteBatch::Add(StagedFile file) { files_.push_back(std::move(file)); }

Status WriteBatch::Commit() {
  std::vector<StagedFile> files = std::move(files_);
  files_.clear();
  // Devices and pipes are written to first: such a write can still fail
  // (a full device), a rename in the file's own directory hardly can. A
  // target staged twice gets the later content: its rename comes last.
  for (const bool direct : {true, false}) {
    for (StagedFile& file : files) {
      if (file.direct_ != direct) continue;
      if (Status committed = file.Commit(); !committed) return committed;
    }
  }
  return Ok();
}

void UseNamedTemporariesForTesting(bool named) {
  canLinkUnnamedFiles.store(!named, std::memory_order_relaxed);
}

Status WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode, Durability durability) {
  auto staged = StageFile(path, bytes, mode, durability);
  if (!staged) return std::unexpected(std::move(staged.error()));
  return staged->Commit();
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), created_(other.created_) {}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  // A file made only to carry the lock goes again, unless a write of the
  // run replaced it.
  struct stat held {};
  struct stat named {};
  if (created_ && ::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &named) == 0 && sameFile(held, named)) {
    ::unlink(path_.c_str());
  }
  ::close(fd_);
}

Result<FileLock> LockFile(const std::string& path, mode_t mode, std::chrono::milliseconds wait) {
  if (hasNul(path)) return osError("open", shown(path), EINVAL);
  auto target = writeTarget(path);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    bool created = false;
    int opened = ::open(target->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (opened < 0 && errno == ENOENT) {
      opened = ::open(target->c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (opened < 0 && errno == EEXIST) continue;  // made by another process just now
      created = opened >= 0;
    }
    if (opened < 0) return osError("open", path, errno);
    Descriptor fd(opened);
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return osError("lock", path, errno);
      if (std::chrono::steady_clock::now() >= deadline) {
        return Fail("lock " + path + ": held by another process", kFileBusy);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // While this process waited, the holder may have replaced the file by
    // rename or removed it: then the lock is on a file nobody writes.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd.get(), &held) == 0 && ::stat(target->c_str(), &named) == 0 && sameFile(held, named)) {
      return FileLock(fd.release(), std::move(*target), created);
    }
  }
}

Status MakeDirectories(const std::string& path, mode_t mode) {
  if (hasNul(path)) return osError("mkdir", shown(path), EINVAL);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return Ok();
    return osError("mkdir", path, ENOTDIR);
  }
  const std::string cleaned = CleanPath(path);
  std::size_t position = 0;
  while (position != std::string::npos) {
    position = cleaned.find('/', position + 1);
    const std::string prefix = cleaned.substr(0, position);
    if (prefix.empty()) continue;
    if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return osError("mkdir", prefix, errno);
    if (::stat(prefix.c_str(), &info) != 0) return osError("stat", prefix, errno);
    if (!S_ISDIR(info.st_mode)) return osError("mkdir", prefix, ENOTDIR);
  }
  return Ok();
}

Result<EntryType> Stat(const std::string& path) {
  if (hasNul(path)) return osError("stat", shown(path), EINVAL);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return osError("stat", path, errno);
  return typeOf(info.st_mode);
}

Result<FileIdentity> IdentityOf(const std::string& path) {
  if (hasNul(path)) return osError("stat", shown(path), EINVAL);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return osError("stat", path, errno);
  return FileIdentity{info.st_dev, info.st_ino};
}

bool Exists(const std::string& path) {
  if (hasNul(path)) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

Result<std::uint64_t> SizeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return osError("stat", path, errno);
  return static_cast<std::uint64_t>(info.st_size);
}

bool IsDirectory(const std::string& path) {
  if (hasNul(path)) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Status Walk(const std::string& root,
            const std::function<Status(const std::string& path, EntryType type)>& visit) {
  if (hasNul(root)) return osError("stat", shown(root), EINVAL);
  struct stat info {};
  // The root is what the caller named: a link there is followed.
  if (::stat(root.c_str(), &info) != 0) return osError("stat", root, errno);
  // Explicit stack of pending paths, so deep trees cannot exhaust the call
  // stack. Entries are pushed in reverse so they pop in byte order.
  std::vector<std::pair<std::string, EntryType>> pending;
  pending.emplace_back(root, typeOf(info.st_mode));
  while (!pending.empty()) {
    auto [path, type] = std::move(pending.back());
    pending.pop_back();
    if (auto visited = visit(path, type); !visited) return visited;
    if (type != EntryType::Directory) continue;
    DIR* directory = ::opendir(path.c_str());
    if (directory == nullptr) return osError("open", path, errno);
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = ::readdir(directory)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      names.emplace_back(name);
    }
    const int readError = errno;
    ::closedir(directory);
    if (readError != 0) return osError("readdirent", path, readError);
    std::sort(names.begin(), names.end());
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      std::string child = path;
      if (child.empty() || child.back() != '/') child += '/';
      child += *it;
      if (::lstat(child.c_str(), &info) != 0) return osError("lstat", child, errno);
      EntryType childType = typeOf(info.st_mode);
      // A link to a file is a file; a link to a directory is not entered.
      if (S_ISLNK(info.st_mode)) {
        struct stat target {};
        childType = ::stat(child.c_str(), &target) == 0 && S_ISREG(target.st_mode) ? EntryType::File
                                                                                   : EntryType::Other;
      }
      pending.emplace_back(std::move(child), childType);
    }
  }
  return Ok();
}

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == ".") {
      // skip
    } else if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  if (out.empty()) return ".";
  return out;
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? std::string() : CleanPath(b);
  if (b.empty()) return CleanPath(a);
  std::string joined(a);
  joined += '/';
  joined += b;
  return CleanPath(joined);
}

std::string DirOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return CleanPath(path.substr(0, slash + 1));
}

std::string BaseOf(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return ".";
  if (path == "/") return "/";
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string_view ExtensionOf(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (c == '/') return {};
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

Result<std::string> CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return osError("getwd", ".", errno);
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

Result<std::string> AbsolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return CleanPath(path);
  auto cwd = CurrentDirectory();
  if (!cwd) return std::unexpected(cwd.error());
  return JoinPath(*cwd, path);
}

bool StaysInside(std::string_view relativePath) {
  if (!relativePath.empty() && relativePath.front() == '/') return false;
  const std::string cleaned = CleanPath(relativePath);
  return !(cleaned == ".." || cleaned.starts_with("../"));
}

WorkingDirectoryGuard::WorkingDirectoryGuard(const std::string& directory) {
  auto cwd = CurrentDirectory();
  if (!cwd) return;
  previous_ = std::move(*cwd);
  active_ = ::chdir(directory.c_str()) == 0;
}

WorkingDirectoryGuard::~WorkingDirectoryGuard() {
  if (active_) {
    [[maybe_unused]] const int ignored = ::chdir(previous_.c_str());
  }
}

TemporaryDirectory::TemporaryDirectory(std::string_view prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/";
  pattern.append(prefix).append("XXXXXX");
  if (::mkdtemp(pattern.data()) != nullptr) path_ = std::move(pattern);
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace zarn::files

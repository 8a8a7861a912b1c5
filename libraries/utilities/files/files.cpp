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

Status writeAll(int fd, Pieces pieces, const std::string& path) {
  for (const std::string_view piece : pieces) {
    if (Status written = writeAll(fd, piece, path); !written) return written;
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
  // in larger steps.
  std::string content;
  std::size_t step = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) + 1;
  int error = 0;
  bool atEnd = false;
  while (!atEnd && error == 0) {
    const std::size_t before = content.size();
    content.resize_and_overwrite(before + step, [&](char* data, std::size_t size) {
      std::size_t at = before;
      while (at < size) {
        const ssize_t got = ::read(fd.get(), data + at, size - at);
        if (got < 0) {
          if (errno == EINTR) continue;
          error = errno;
          break;
        }
        if (got == 0) {
          atEnd = true;
          break;
        }
        at += static_cast<std::size_t>(got);
      }
      return at;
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

// Writes the content into an open temporary file and, when asked, waits for
// the disk. Content that must reach the disk is sent on its way every few
// megabytes while the rest is written, so that the wait at the end is for
// the last part only.
Status fill(int fd, Pieces bytes, const std::string& path, std::optional<mode_t> keptMode,
            Durability durability) {
  if (durability == Durability::Flush) {
    constexpr std::size_t kStep = std::size_t{4} << 20;
    off_t sent = 0;     // written and sent on to the disk
    off_t written = 0;  // written
    for (std::string_view piece : bytes) {
      while (!piece.empty()) {
        const std::size_t take = std::min(piece.size(), kStep);
        if (Status done = writeAll(fd, piece.substr(0, take), path); !done) return done;
        piece.remove_prefix(take);
        written += static_cast<off_t>(take);
        if (written - sent >= static_cast<off_t>(kStep)) {
          // Only a hint: the sync below reports what fails.
          ::sync_file_range(fd, sent, written - sent, SYNC_FILE_RANGE_WRITE);
          sent = written;
        }
      }
    }
  } else if (auto written = writeAll(fd, bytes, path); !written) {
    return written;
  }
  if (keptMode && ::fchmod(fd, *keptMode) != 0) return osError("chmod", path, errno);
  if (durability == Durability::Flush && ::fsync(fd) != 0) return osError("sync", path, errno);
  return Ok();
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

// Writes the content into a file of `directory` that is unnamed until it is
// whole, then names it; nullopt where the file system cannot do that, so
// that the caller writes a named temporary file instead.
Result<std::optional<std::string>> writeUnnamed(const std::string& directory, Pieces bytes,
                                                const std::string& path, mode_t mode,
                                                std::optional<mode_t> keptMode, Durability durability) {
  if (!canLinkUnnamedFiles.load(std::memory_order_relaxed)) return std::nullopt;
  Descriptor fd(::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (fd.get() < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
    return osError("open", path, errno);
  }
  if (Status filled = fill(fd.get(), bytes, path, keptMode, durability); !filled) {
    return std::unexpected(filled.error());
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temporary = temporaryPath(directory);
    if (linkUnnamed(fd.get(), temporary)) {
      if (::close(fd.release()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return osError("close", path, error);
      }
      return std::optional<std::string>(std::move(temporary));
    }
    if (errno == EEXIST) continue;
    if (errno == ENOENT || errno == EPERM) canLinkUnnamedFiles.store(false, std::memory_order_relaxed);
    return std::nullopt;
  }
  return osError("open", path, EEXIST);
}

// Writes the content into a new temporary file of `directory` and returns
// its path.
Result<std::string> writeTemporary(const std::string& directory, Pieces bytes,
                                   const std::string& path, mode_t mode, std::optional<mode_t> keptMode,
                                   Durability durability) {
  auto unnamed = writeUnnamed(directory, bytes, path, mode, keptMode, durability);
  if (!unnamed) return std::unexpected(std::move(unnamed.error()));
  if (*unnamed) return std::move(**unnamed);
  std::string temporary;
  int opened = -1;
  for (int attempt = 0; attempt < 16 && opened < 0; ++attempt) {
    temporary = temporaryPath(directory);
    opened = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (opened < 0 && errno != EEXIST) return osError("open", path, errno);
  }
  if (opened < 0) return osError("open", path, EEXIST);
  Descriptor fd(opened);
  Status filled = fill(fd.get(), bytes, path, keptMode, durability);
  if (filled && ::close(fd.release()) != 0) filled = osError("close", path, errno);
  if (!filled) {
    ::unlink(temporary.c_str());
    return std::unexpected(filled.error());
  }
  return temporary;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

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
  if (hasNul(path)) return osError("open", shown(path), EINVAL);
  bool absent = false;
  auto target = writeTarget(path, &absent);
  if (!target) return std::unexpected(std::move(target.error()));
  StagedFile staged;
  staged.path_ = path;
  staged.target_ = std::move(*target);
  staged.mode_ = mode;
  std::optional<mode_t> keptMode;
  struct stat existing {};
  if (!absent && ::stat(staged.target_.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return osError("open", path, EISDIR);
    if (!S_ISREG(existing.st_mode)) {
      staged.direct_ = true;
      for (const std::string_view piece : bytes) staged.directBytes_.append(piece);
      return staged;
    }
    keptMode = existing.st_mode & 07777;
  }
  const std::string directory = DirOf(staged.target_);
  removeStaleTemporaries(directory);
  auto temporary = writeTemporary(directory, bytes, path, mode, keptMode, durability);
  if (!temporary) return std::unexpected(std::move(temporary.error()));
  staged.temporary_ = std::move(*temporary);
  return staged;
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

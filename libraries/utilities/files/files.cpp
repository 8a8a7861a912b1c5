#include "libraries/utilities/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace zarn::files {
namespace {

std::string reason(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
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

Result<std::string> ReadFile(const std::string& path) {
  if (hasNul(path)) return osError("open", shown(path), EINVAL);
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return osError("open", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return osError("stat", path, errno);
  if (S_ISDIR(info.st_mode)) return osError("read", path, EISDIR);
  // Devices and pipes can hand out bytes without end.
  if (!S_ISREG(info.st_mode)) return Fail("read " + path + ": not a regular file");
  std::string content;
  if (info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return osError("read", path, errno);
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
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

Status WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode,
                       Durability durability) {
  if (hasNul(path)) return osError("open", shown(path), EINVAL);
  struct stat existing {};
  mode_t finalMode = 0;
  bool keepMode = false;
  if (::stat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return osError("open", path, EISDIR);
    // A device or pipe is written to, never replaced by a file.
    if (!S_ISREG(existing.st_mode)) return WriteFile(path, bytes, mode);
    finalMode = existing.st_mode & 07777;
    keepMode = true;
  }
  std::random_device random;
  std::string temporary;
  int opened = -1;
  for (int attempt = 0; attempt < 16 && opened < 0; ++attempt) {
    temporary = DirOf(path) + "/." + BaseOf(path) + ".tmp" + std::to_string(random());
    opened = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (opened < 0 && errno != EEXIST) return osError("open", path, errno);
  }
  if (opened < 0) return osError("open", path, EEXIST);
  Descriptor fd(opened);
  auto fail = [&](std::unexpected<Error> error) {
    ::unlink(temporary.c_str());
    return error;
  };
  if (auto written = writeAll(fd.get(), bytes, path); !written) return fail(std::unexpected(written.error()));
  if (keepMode && ::fchmod(fd.get(), finalMode) != 0) return fail(osError("chmod", path, errno));
  if (durability == Durability::Flush && ::fsync(fd.get()) != 0) {
    return fail(osError("sync", path, errno));
  }
  if (::close(fd.release()) != 0) return fail(osError("close", path, errno));
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(osError("rename", path, errno));
  return Ok();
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

bool IsDirectory(const std::string& path) {
  if (hasNul(path)) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Status Walk(const std::string& root,
            const std::function<Status(const std::string& path, EntryType type)>& visit) {
  if (hasNul(root)) return osError("lstat", shown(root), EINVAL);
  struct stat info {};
  if (::lstat(root.c_str(), &info) != 0) return osError("lstat", root, errno);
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
      pending.emplace_back(std::move(child), typeOf(info.st_mode));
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

}  // namespace zarn::files

// Files, directories and slash paths. Errors carry lower-case messages in
// the form "<operation> <path>: <reason>", for example
// "open data.yaml: no such file or directory".
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/utilities/error/error.h"

namespace zarn::files {

Result<std::string> ReadFile(const std::string& path);

// Creates or truncates `path` (permission bits `mode` before the process's
// file-creation mask) and writes `bytes` whole.
Status WriteFile(const std::string& path, std::string_view bytes, mode_t mode);

// Whether an atomic write also waits for the new content to reach the disk
// before renaming (worth it for files only the user holds, not for outputs
// that can be made again).
enum class Durability { Flush, NoFlush };

// A new content for one file, written whole under a temporary name in the
// target's directory and waiting to be renamed over the target. The target
// is the file that `path` names after following a symbolic link at `path`
// to its end, so a link stays a link and the file it points to gets the
// content. Temporary names have a fixed length, so a target whose name is as
// long as the system allows can be written, and never look like a page or a
// data file. Where the file system allows it, the content is written to an
// unnamed file that only gets its temporary name once it is whole, so a
// killed run leaves nothing behind; a temporary name that a killed run left
// is removed by a later run that writes into the same directory.
// Move-only; a staged file that is dropped without being committed removes
// its temporary file.
class StagedFile {
 public:
  StagedFile() = default;
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  // The file that Commit replaces (links followed).
  const std::string& target() const { return target_; }
  // Renames the temporary file over the target. Afterwards the staged file
  // is empty.
  Status Commit();
  // Removes the temporary file; the target stays as it was.
  void Discard();

 private:
  friend class WriteBatch;
  friend class StagingFile;
  std::string path_;       // as the caller named it, for messages
  std::string target_;     // what the rename replaces
  std::string temporary_;  // empty when nothing is staged
  // A device or pipe at the target is written to at commit time, never
  // replaced by a file.
  bool direct_ = false;
  std::string directBytes_;
  mode_t mode_ = 0;
};

// A staged file written piece by piece, for content that is made over a
// while: the pieces go to the temporary file as they come, and Finish
// stages it (waiting for the disk first, with Durability::Flush). A device
// or pipe at the target keeps the pieces until commit time, as StagedFile
// does. Dropped before Finish, it removes its temporary file. Move-only; one
// thread at a time.
class StagingFile {
 public:
  // Opens the temporary file for `path`; the rules of StageFile apply.
  static Result<StagingFile> Open(const std::string& path, mode_t mode, Durability durability = Durability::Flush);
  StagingFile(StagingFile&& other) noexcept;
  StagingFile& operator=(StagingFile&& other) noexcept;
  StagingFile(const StagingFile&) = delete;
  StagingFile& operator=(const StagingFile&) = delete;
  ~StagingFile();

  Status Append(std::string_view bytes);
  Status Append(std::span<const std::string_view> pieces);
  // The file, staged. Afterwards the staging file is empty.
  Result<StagedFile> Finish();

 private:
  StagingFile() = default;
  void close();
  Status finishFile(int fd);
  Status nameUnnamed();

  StagedFile staged_;  // its temporary name is empty while the file is unnamed
  std::string directory_;
  int fd_ = -1;
  std::optional<mode_t> keptMode_;
  Durability durability_ = Durability::Flush;
  off_t written_ = 0;  // bytes written
  off_t sent_ = 0;     // bytes sent on to the disk
};

// Writes `bytes` for `path` under a temporary name (see StagedFile). An
// existing file keeps its permission bits; a new one gets `mode` before the
// mask. A link at `path` that points to nothing, or a loop of links, is an
// error naming `path`. Safe to call from several threads at once.
Result<StagedFile> StageFile(const std::string& path, std::string_view bytes, mode_t mode,
                             Durability durability = Durability::Flush);
// The same for content given in pieces, written one after the other.
Result<StagedFile> StageFile(const std::string& path, std::span<const std::string_view> bytes, mode_t mode,
                             Durability durability = Durability::Flush);

// Files written all or nothing: every file is staged first, and only when
// all are staged does Commit rename them over their targets. A batch that is
// dropped before Commit removes every temporary file and leaves every target
// as it was. Staging a target that is already staged replaces the earlier
// content.
class WriteBatch {
 public:
  Status Stage(const std::string& path, std::string_view bytes, mode_t mode,
               Durability durability = Durability::Flush);
  Status Stage(const std::string& path, std::span<const std::string_view> bytes, mode_t mode,
               Durability durability = Durability::Flush);
  // Adds a file staged elsewhere (for example by a worker thread).
  void Add(StagedFile file);
  // Renames every staged file over its target, in the order staged (after
  // writing to the devices and pipes among the targets). Renames in one
  // directory need no room on the disk, so once every file is staged they
  // do not fail for want of space. The first failure stops the commit and
  // removes the temporary files not yet renamed.
  Status Commit();
  std::size_t size() const { return files_.size(); }

 private:
  std::vector<StagedFile> files_;
};

// Makes staged files use named temporary files from the start, as on file
// systems without unnamed files (or back, with false), for tests.
void UseNamedTemporariesForTesting(bool named);

// Stages `bytes` for `path` and commits it at once, so that `path` holds
// either its old or its new content, never a part.
Status WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode,
                       Durability durability = Durability::Flush);

// An exclusive advisory lock (flock) held for the object's lifetime on the
// file that `path` names (links followed), so that runs that write the file
// take turns. A missing file is created empty with `mode` before the mask to
// carry the lock, and removed again on release unless it was replaced in
// the meantime. Replacing the file by rename keeps the lock working: a run
// that waited checks that it locked the file that `path` names now.
class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();
  // Whether the file did not exist and was created for the lock.
  bool created() const { return created_; }

 private:
  friend Result<FileLock> LockFile(const std::string& path, mode_t mode, std::chrono::milliseconds wait);
  FileLock(int fd, std::string path, bool created) : fd_(fd), path_(std::move(path)), created_(created) {}
  int fd_ = -1;
  std::string path_;
  bool created_ = false;
};

// The kind of the error LockFile returns when another process holds the
// lock for longer than `wait`.
inline constexpr std::string_view kFileBusy = "FileBusy";

// Takes the lock, trying again until `wait` has passed while another
// process holds it.
Result<FileLock> LockFile(const std::string& path, mode_t mode, std::chrono::milliseconds wait);

// Creates `path` and all missing parents with `mode` (before the mask).
Status MakeDirectories(const std::string& path, mode_t mode);

enum class EntryType { File, Directory, Other };

// Status of `path`, following links; an error when it cannot be looked up.
Result<EntryType> Stat(const std::string& path);
bool Exists(const std::string& path);
// The size in bytes of the file at `path`, following links.
Result<std::uint64_t> SizeOf(const std::string& path);
bool IsDirectory(const std::string& path);

// The device and inode of the file at `path`, following links: two paths
// name one file exactly when their identities are equal, however they are
// written.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};
Result<FileIdentity> IdentityOf(const std::string& path);

// Walks `root` recursively: the root itself first, then for a directory its
// entries in byte order of their names, each directory's subtree before the
// next entry. The root is looked up through links, so a root that is a link
// to a directory is walked. Inside the walk a link to a regular file is a
// File; other links (to directories, to nothing, loops) are not followed and
// are visited as entries of type Other. The first error (from the walk or returned by
// `visit`) ends the walk and is returned.
Status Walk(const std::string& root,
            const std::function<Status(const std::string& path, EntryType type)>& visit);

// Slash-path operations (lexical, like a shell would read them).
std::string CleanPath(std::string_view path);                  // "a//b/../c/" -> "a/c"; "" -> "."
std::string JoinPath(std::string_view a, std::string_view b);  // joined and cleaned
std::string DirOf(std::string_view path);                      // "a/b" -> "a"; "a/" -> "a"; "a" -> "."
std::string BaseOf(std::string_view path);                     // last element, trailing slashes removed
std::string_view ExtensionOf(std::string_view path);           // ".html"; "" when none
// Absolute, cleaned form of `path` against the current working directory.
Result<std::string> AbsolutePath(std::string_view path);
// Whether the cleaned relative `path` stays inside its base (no leading
// "..", not absolute).
bool StaysInside(std::string_view relativePath);

Result<std::string> CurrentDirectory();

// Changes the working directory for its lifetime and restores the previous
// one on every way out. Failures to read or change it are ignored.
class WorkingDirectoryGuard {
 public:
  explicit WorkingDirectoryGuard(const std::string& directory);
  ~WorkingDirectoryGuard();
  WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
  WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

 private:
  std::string previous_;
  bool active_ = false;
};

// A new private directory below $TMPDIR (or /tmp) whose name starts with
// `prefix`, removed with everything in it when the object goes. path() is
// empty when the directory could not be made.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(std::string_view prefix);
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace zarn::files

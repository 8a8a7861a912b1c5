// Files, directories and slash paths. Errors carry lower-case messages in
// the form "<operation> <path>: <reason>", for example
// "open data.yaml: no such file or directory".
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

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

// Writes `bytes` to a temporary file beside `path` and renames it over
// `path`, so that `path` holds either its old or its new content, never a
// part. An existing file keeps its permission bits; a new one gets `mode`
// before the mask. A symbolic link at `path` is replaced by a plain file.
Status WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode,
                       Durability durability = Durability::Flush);

// Creates `path` and all missing parents with `mode` (before the mask).
Status MakeDirectories(const std::string& path, mode_t mode);

enum class EntryType { File, Directory, Other };

// Status of `path`, following links; an error when it cannot be looked up.
Result<EntryType> Stat(const std::string& path);
bool Exists(const std::string& path);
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
// next entry. Links to directories are not followed (they are visited as
// entries of type Other). The first error (from the walk or returned by
// `visit`) ends the walk and is returned.
Status Walk(const std::string& root,
            const std::function<Status(const std::string& path, EntryType type)>& visit);

// Slash-path operations (lexical, like a shell would read them).
std::string CleanPath(std::string_view path);     // "a//b/../c/" -> "a/c"; "" -> "."
std::string JoinPath(std::string_view a, std::string_view b);  // joined and cleaned
std::string DirOf(std::string_view path);         // "a/b" -> "a"; "a/" -> "a"; "a" -> "."
std::string BaseOf(std::string_view path);        // last element, trailing slashes removed
std::string_view ExtensionOf(std::string_view path);  // ".html"; "" when none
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

}  // namespace zarn::files

// Runs the built zarn under limits and reports how it ended: the exit
// status or the signal, what it wrote, and its peak memory. The limits keep
// a runaway case from taking the machine with it; the tests then judge the
// outcome.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zarn::hostile {

struct Limits {
  int cpuSeconds = 60;
  long memoryMegabytes = 2048;
  // Largest file the process may write; beyond it a write fails as on a
  // full disk. Negative: no limit.
  long long fileSizeBytes = -1;
  // Run as an unprivileged user when started as root, so that permission
  // bits count.
  bool unprivileged = false;
};

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit status, -1 when ended by a signal
  int signal = 0;
  long peakMegabytes = 0;
  // The error lines: standard output after the start-up version line.
  std::string errors() const {
    const std::size_t line = out.find('\n');
    return line == std::string::npos ? std::string() : out.substr(line + 1);
  }
};

inline constexpr uid_t kNobody = 65534;

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteWhole(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs ZARN_BINARY with `args` in `directory`.
inline Outcome RunBounded(const std::vector<std::string>& args, const std::string& directory,
                          const Limits& limits = {}) {
  const std::string outPath = directory + ".out";
  const std::string errPath = directory + ".err";
  std::vector<std::string> words = {ZARN_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The sanitizers reserve far more address space than they use, so under
  // them memory is bounded through their own limit instead.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).starts_with("ASAN_OPTIONS=")) continue;
    environment.emplace_back(*entry);
  }
  environment.push_back("ASAN_OPTIONS=detect_leaks=1:hard_rss_limit_mb=" +
                        std::to_string(limits.memoryMegabytes));
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const bool dropRoot = limits.unprivileged && geteuid() == 0;

  Outcome outcome;
  const pid_t child = fork();
  if (child == 0) {
    // Only calls that are safe between fork and exec.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(directory.c_str()) != 0)
      _exit(127);
    const rlimit cpu = {static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds)};
    setrlimit(RLIMIT_CPU, &cpu);
#ifndef ZARN_SANITIZED
    const rlim_t bytes = static_cast<rlim_t>(limits.memoryMegabytes) << 20;
    const rlimit memory = {bytes, bytes};
    setrlimit(RLIMIT_AS, &memory);
#endif
    if (limits.fileSizeBytes >= 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit size = {static_cast<rlim_t>(limits.fileSizeBytes),
                           static_cast<rlim_t>(limits.fileSizeBytes)};
      setrlimit(RLIMIT_FSIZE, &size);
    }
    if (dropRoot && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (child < 0) return outcome;
  int status = 0;
  rusage usage = {};
  if (wait4(child, &status, 0, &usage) == child) {
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    outcome.peakMegabytes = usage.ru_maxrss / 1024;
  }
  outcome.out = ReadWhole(outPath);
  outcome.err = ReadWhole(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return outcome;
}

// Every file below `root` (links as their target text) with its content,
// to compare before and after a run.
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (it->is_symlink(error)) {
      files[relative] = "link to " + fs::read_symlink(it->path(), error).string();
    } else if (it->is_directory(error)) {
      files[relative + "/"] = "";
    } else if (it->is_regular_file(error)) {
      files[relative] = ReadWhole(it->path().string());
    } else {
      files[relative] = "special file";
    }
  }
  return files;
}

// A scratch directory, open to the unprivileged user, removed with
// everything in it at the end of its scope.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-hostile-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    chmod(path_.c_str(), 0777);
  }
  ~Scratch() {
    std::error_code ignored;
    // Read-only directories made by a test must not keep their files.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored)) chmod(it->path().c_str(), 0777);
    }
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

}  // namespace zarn::hostile

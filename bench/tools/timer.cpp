// zarn_timer: runs a command several times and prints its median wall time
// and its peak resident memory.
//
//   zarn_timer [--runs N] [--warmup N] [--before SHELL-COMMAND]
//              [--log FILE] [--timeout SECONDS] -- PROGRAM ARGS...
//
// Each run (warm-up runs first, untimed) is preceded by the --before
// command, run by /bin/sh and not timed. The program's standard output and
// error go to FILE (rewritten on every run, so it holds the last one) or to
// /dev/null. A run that exits with a status other than 0, dies of a signal
// or outlasts the timeout ends the measurement with status 1. On success
// one line is printed: "median_ns=M min_ns=A max_ns=B peak_kb=K runs=N".
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/samples.h"

extern char** environ;

namespace {

struct Options {
  int runs = 5;
  int warmup = 1;
  std::string before;
  std::string log = "/dev/null";
  int timeoutSeconds = 600;
  std::vector<char*> command;  // null-terminated
};

struct Run {
  std::int64_t nanoseconds = 0;
  long peakKilobytes = 0;
};

int usage() {
  std::fputs(
      "usage: zarn_timer [--runs N] [--warmup N] [--before SHELL-COMMAND] [--log FILE] "
      "[--timeout SECONDS] -- PROGRAM ARGS...\n",
      stderr);
  return 2;
}

bool parseCount(std::string_view text, int minimum, int& out) {
  const char* end = text.data() + text.size();
  auto [rest, error] = std::from_chars(text.data(), end, out);
  return error == std::errc() && rest == end && out >= minimum;
}

bool parseOptions(int argc, char** argv, Options& options) {
  int at = 1;
  for (; at < argc; ++at) {
    const std::string_view word = argv[at];
    if (word == "--") {
      ++at;
      break;
    }
    if (at + 1 >= argc) return false;
    const std::string_view value = argv[++at];
    bool valid = true;
    if (word == "--runs") {
      valid = parseCount(value, 1, options.runs);
    } else if (word == "--warmup") {
      valid = parseCount(value, 0, options.warmup);
    } else if (word == "--timeout") {
      valid = parseCount(value, 1, options.timeoutSeconds);
    } else if (word == "--before") {
      options.before = value;
    } else if (word == "--log") {
      options.log = value;
    } else {
      valid = false;
    }
    if (!valid) return false;
  }
  if (at >= argc) return false;
  options.command.assign(argv + at, argv + argc);
  options.command.push_back(nullptr);
  return true;
}

std::string describe(const std::vector<char*>& command) {
  std::string text;
  for (const char* word : command) {
    if (word == nullptr) break;
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

int openPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Starts `command` with its output redirected to `log` and waits for it.
// Returns false, after a message, when it cannot be started, fails or runs
// out of time.
bool runOnce(const std::vector<char*>& command, const std::string& log, int timeoutSeconds, Run& run) {
  // The run logs to a new file: truncating the last run's log (tens of
  // megabytes for prepare) would free its blocks inside the timed part, and
  // the file system would then write the new log out when the run closes
  // it, as it does for a file rewritten by truncation. A device (/dev/null)
  // stays.
  struct stat existing {};
  if (::lstat(log.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) ::unlink(log.c_str());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, command[0], &actions, nullptr, command.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "zarn_timer: cannot start %s: %s\n", command[0], std::strerror(spawned));
    return false;
  }

  const int pidfd = openPidfd(pid);
  bool timedOut = false;
  if (pidfd >= 0) {
    pollfd waiting{pidfd, POLLIN, 0};
    int ready;
    do {
      ready = poll(&waiting, 1, timeoutSeconds * 1000);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
      timedOut = true;
      kill(pid, SIGKILL);
    }
  }
  const auto end = std::chrono::steady_clock::now();

  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (pidfd >= 0) close(pidfd);

  const std::string shown = describe(command);
  if (timedOut) {
    std::fprintf(stderr, "zarn_timer: %s ran longer than %d s and was stopped\n", shown.c_str(),
                 timeoutSeconds);
    return false;
  }
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "zarn_timer: %s died of signal %d (output in %s)\n", shown.c_str(), WTERMSIG(status),
                 log.c_str());
    return false;
  }
  if (WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "zarn_timer: %s exited with status %d (output in %s)\n", shown.c_str(),
                 WEXITSTATUS(status), log.c_str());
    return false;
  }
  run.nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
  run.peakKilobytes = usage.ru_maxrss;
  return true;
}

bool runBefore(const std::string& before, int timeoutSeconds) {
  if (before.empty()) return true;
  std::vector<char*> shell = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                              const_cast<char*>(before.c_str()), nullptr};
  Run ignored;
  return runOnce(shell, "/dev/null", timeoutSeconds, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) return usage();

  std::vector<std::int64_t> samples;
  long peak = 0;
  for (int index = 0; index < options.warmup + options.runs; ++index) {
    if (!runBefore(options.before, options.timeoutSeconds)) return 1;
    Run run;
    if (!runOnce(options.command, options.log, options.timeoutSeconds, run)) return 1;
    if (index < options.warmup) continue;
    samples.push_back(run.nanoseconds);
    peak = std::max(peak, run.peakKilobytes);
  }

  const zarn::bench::Summary summary = zarn::bench::Summarise(samples);
  std::printf("median_ns=%lld min_ns=%lld max_ns=%lld peak_kb=%ld runs=%d\n",
              static_cast<long long>(summary.median), static_cast<long long>(summary.min),
              static_cast<long long>(summary.max), peak, options.runs);
  return 0;
}

/*
 * Runs a program to its end and returns what it wrote together with its exit status. A pipe
 * carries the child's output to a read loop that ends at end of file, and only then is the child
 * reaped. Small owning types close the descriptors and destroy the spawn actions on every return
 * path.
 */
#include "libraries/utilities/process/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace zarn::process {

namespace {

std::string reason(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

Result<Outcome> Run(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return Fail("run: no program given");
  const std::string& program = arguments.front();
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // The spawn call finds the end of the argument list by this null pointer.
  argv.push_back(nullptr);

  int ends[2];
  // Close-on-exec keeps both pipe ends out of the new program; the copies made below as 1 and 2
  // stay open there.
  if (pipe2(ends, O_CLOEXEC) != 0) return Fail("run " + program + ": " + reason(errno));
  Descriptor reading(ends[0]);
  Descriptor writing(ends[1]);

  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), writing.get(), 1);
  posix_spawn_file_actions_adddup2(actions.get(), writing.get(), 2);

  pid_t child = -1;
  const int spawned = posix_spawnp(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  // The parent's write end must go before the read loop, or read would never report end of file.
  writing.reset();
  // The spawn call returns its error number rather than setting errno.
  if (spawned != 0) return Fail("run " + program + ": " + reason(spawned));

  Outcome outcome;
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(reading.get(), buffer, sizeof buffer);
    if (count > 0) {
      outcome.Output.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      break;
    }
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Fail("run " + program + ": " + reason(errno));
  }
  // An exit with code 3 gives 3; a child ended by a signal has no exit code and gives -1.
  outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace zarn::process

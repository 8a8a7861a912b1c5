// Runs the built zarn in a directory and collects what it wrote.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/utilities/files/files.h"

namespace zarn::testing {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or -1 when the process did not exit normally
};

inline std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `binary` with `args` in `directory`; standard output and standard
// error go to files beside the directory and are read back.
inline RunResult RunZarn(const std::string& binary, const std::vector<std::string>& args,
                         const std::string& directory) {
  const std::string outPath = directory + ".out";
  const std::string errPath = directory + ".err";
  std::vector<std::string> words = {binary};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  RunResult result;
  const pid_t child = fork();
  if (child == 0) {
    // Only calls that are safe between fork and exec.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(directory.c_str()) != 0)
      _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (child < 0) return result;
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = readWhole(outPath);
  result.err = readWhole(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

// A scratch directory removed with everything in it at the end of its scope.
class ScratchDirectory : public files::TemporaryDirectory {
 public:
  ScratchDirectory() : files::TemporaryDirectory("zarn-e2e-") {}
};

}  // namespace zarn::testing

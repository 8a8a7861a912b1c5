// Runs inputs through a fuzz target without a fuzzing engine: every file
// named on the command line, and every file below a directory named there,
// goes once through LLVMFuzzerTestOneInput, in byte order of the paths.
// Built with the project's normal compiler so that the tests replay the
// seed corpora everywhere; a finding crashes the process as under the
// fuzzer. Fails when an argument cannot be read or names no input at all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The files of `argument`: itself, or every regular file below it.
bool collect(const fs::path& argument, std::vector<fs::path>& out) {
  std::error_code error;
  if (fs::is_regular_file(argument, error)) {
    out.push_back(argument);
    return true;
  }
  if (!fs::is_directory(argument, error)) {
    std::fprintf(stderr, "replay: cannot read %s\n", argument.c_str());
    return false;
  }
  for (fs::recursive_directory_iterator it(argument, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) out.push_back(it->path());
  }
  if (error) {
    std::fprintf(stderr, "replay: cannot walk %s: %s\n", argument.c_str(), error.message().c_str());
    return false;
  }
  return true;
}

bool readWhole(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!collect(argv[i], inputs)) return 1;
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 1;
  }
  std::sort(inputs.begin(), inputs.end());
  std::string bytes;
  for (const fs::path& path : inputs) {
    if (!readWhole(path, bytes)) {
      std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
      return 1;
    }
    // Named before it runs, so that the log of a crash shows the input.
    std::fprintf(stderr, "replay: %s\n", path.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::fprintf(stderr, "replayed %zu inputs\n", inputs.size());
  return 0;
}

// zarn_floor: the floors that zarn's commands are measured against.
//
//   zarn_floor read PATH...               reads every page below the paths
//   zarn_floor parse PATH...              reads, parses and serialises every
//                                         page with the HTML layer alone
//   zarn_floor rewrite DIRECTORY PATH...  the same, and writes each page
//                                         under its file name into DIRECTORY
//                                         (created when missing)
//
// Parsing and serialising is what any command that rewrites a page has to
// do at least; rewriting adds the plain file writes (no flush, no rename).
// Prints one line: "pages=N bytes=B rendered=R largest=L peak_kb=K", where
// B is the bytes read, R the bytes serialised, L the size of the largest
// page and K the process's peak resident memory.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/pages.h"
#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/files/files.h"

namespace {

enum class Mode { Read, Parse, Rewrite };

struct Totals {
  std::size_t pages = 0;
  std::size_t bytes = 0;
  std::size_t rendered = 0;
  std::size_t largest = 0;
};

int usage() {
  std::fputs("usage: zarn_floor read|parse PATH... | zarn_floor rewrite DIRECTORY PATH...\n", stderr);
  return 2;
}

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string_view modeName = argv[1];
  Mode mode;
  int firstPath = 2;
  std::string outputDirectory;
  if (modeName == "read") {
    mode = Mode::Read;
  } else if (modeName == "parse") {
    mode = Mode::Parse;
  } else if (modeName == "rewrite" && argc >= 4) {
    mode = Mode::Rewrite;
    outputDirectory = argv[2];
    firstPath = 3;
    if (zarn::Status made = zarn::files::MakeDirectories(outputDirectory, 0755); !made) {
      std::fprintf(stderr, "zarn_floor: %s\n", made.error().Message().c_str());
      return 1;
    }
  } else {
    return usage();
  }

  const std::vector<std::string> roots(argv + firstPath, argv + argc);
  zarn::Result<std::vector<std::string>> pages = zarn::bench::CollectPages(roots);
  if (!pages) {
    std::fprintf(stderr, "zarn_floor: %s\n", pages.error().Message().c_str());
    return 1;
  }

  Totals totals;
  std::string rendered;
  for (const std::string& path : *pages) {
    zarn::Result<std::string> bytes = zarn::files::ReadFile(path);
    if (!bytes) {
      std::fprintf(stderr, "zarn_floor: %s\n", bytes.error().Message().c_str());
      return 1;
    }
    ++totals.pages;
    totals.bytes += bytes->size();
    totals.largest = std::max(totals.largest, bytes->size());
    if (mode == Mode::Read) continue;
    std::unique_ptr<zarn::html::Document> document = zarn::html::ParseDocument(*bytes);
    rendered.clear();
    zarn::html::Render(*document->root(), rendered);
    totals.rendered += rendered.size();
    if (mode == Mode::Rewrite) {
      const std::string target = zarn::files::JoinPath(outputDirectory, zarn::files::BaseOf(path));
      if (zarn::Status written = zarn::files::WriteFile(target, rendered, 0644); !written) {
        std::fprintf(stderr, "zarn_floor: %s\n", written.error().Message().c_str());
        return 1;
      }
    }
  }

  std::printf("pages=%zu bytes=%zu rendered=%zu largest=%zu peak_kb=%ld\n", totals.pages, totals.bytes,
              totals.rendered, totals.largest, peakKilobytes());
  return 0;
}

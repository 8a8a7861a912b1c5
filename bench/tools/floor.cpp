// zarn_floor: the floors that zarn's commands are measured against.
//
//   zarn_floor read PATH...    reads every page below the paths
//   zarn_floor parse PATH...   reads, parses and serialises every page with
//                              the HTML layer alone (what any command that
//                              rewrites a page has to do at least)
//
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

enum class Mode { Read, Parse };

struct Totals {
  std::size_t pages = 0;
  std::size_t bytes = 0;
  std::size_t rendered = 0;
  std::size_t largest = 0;
};

int usage() {
  std::fputs("usage: zarn_floor read|parse PATH...\n", stderr);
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
  if (modeName == "read") {
    mode = Mode::Read;
  } else if (modeName == "parse") {
    mode = Mode::Parse;
  } else {
    return usage();
  }

  const std::vector<std::string> roots(argv + 2, argv + argc);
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
    if (mode == Mode::Parse) {
      std::unique_ptr<zarn::html::Document> document = zarn::html::ParseDocument(*bytes);
      rendered.clear();
      zarn::html::Render(*document->root(), rendered);
      totals.rendered += rendered.size();
    }
  }

  std::printf("pages=%zu bytes=%zu rendered=%zu largest=%zu peak_kb=%ld\n", totals.pages, totals.bytes,
              totals.rendered, totals.largest, peakKilobytes());
  return 0;
}

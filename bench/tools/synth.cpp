// zarn_synth: writes a synthetic site for the scaling runs.
//
//   zarn_synth PAGES TEXTS DIRECTORY
//
// writes PAGES pages (page00001.html, ...) of TEXTS distinct texts each into
// DIRECTORY, which is created when missing.
#include <charconv>
#include <cstdio>
#include <string_view>

#include "bench/synthetic.h"

namespace {

bool parsePositive(std::string_view text, int& out) {
  const char* end = text.data() + text.size();
  auto [rest, error] = std::from_chars(text.data(), end, out);
  return error == std::errc() && rest == end && out > 0;
}

}  // namespace

int main(int argc, char** argv) {
  int pages = 0;
  int texts = 0;
  if (argc != 4 || !parsePositive(argv[1], pages) || !parsePositive(argv[2], texts)) {
    std::fputs("usage: zarn_synth PAGES TEXTS DIRECTORY\n", stderr);
    return 2;
  }
  if (zarn::Status written = zarn::bench::WriteSyntheticSite(argv[3], pages, texts); !written) {
    std::fprintf(stderr, "zarn_synth: %s\n", written.error().Message().c_str());
    return 1;
  }
  return 0;
}

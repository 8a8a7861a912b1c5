// Placeholder entry until the command line lands.
#include <cstdio>

#include "source/release/release.h"

int main() {
  const auto release = zarn::release::Current();
  std::printf("Version: %s\n", release.Version.c_str());
  return 1;
}

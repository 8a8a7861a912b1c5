// The build's release record, filled from build-time texts ("-/-" when the
// build sets nothing).
#pragma once

#include <string>

namespace zarn::release {

struct ReleaseStruct {
  std::string Version;
  std::string Commit;
  std::string Name;
  std::string Mnemonic;
  std::string BuildDate;
};

// The five build texts.
ReleaseStruct Current();

}  // namespace zarn::release

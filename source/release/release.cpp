/*
 * Gathers five macros that the build may define into one record, with "-/-" for those left
 * undefined or empty.
 */
#include "source/release/release.h"

#ifndef ZARN_RELEASE_VERSION
#define ZARN_RELEASE_VERSION "-/-"
#endif
#ifndef ZARN_RELEASE_COMMIT
#define ZARN_RELEASE_COMMIT "-/-"
#endif
#ifndef ZARN_RELEASE_NAME
#define ZARN_RELEASE_NAME "-/-"
#endif
#ifndef ZARN_RELEASE_MNEMONIC
#define ZARN_RELEASE_MNEMONIC "-/-"
#endif
#ifndef ZARN_RELEASE_BUILD_DATE
#define ZARN_RELEASE_BUILD_DATE "-/-"
#endif

namespace zarn::release {
namespace {

// Handles a macro defined as "", which the #ifndef defaults above do not replace. `text` must not
// be null.
std::string orUnset(const char* text) { return text[0] == '\0' ? "-/-" : text; }

}  // namespace

ReleaseStruct Current() {
  return ReleaseStruct{orUnset(ZARN_RELEASE_VERSION), orUnset(ZARN_RELEASE_COMMIT),
                       orUnset(ZARN_RELEASE_NAME), orUnset(ZARN_RELEASE_MNEMONIC),
                       orUnset(ZARN_RELEASE_BUILD_DATE)};
}

}  // namespace zarn::release

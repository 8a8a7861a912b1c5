// Fuzz target: read the input as a data file. A storage that reads must
// write (or refuse with an error), and what is written must read back as
// the same records and write to the same text again. The direct reader
// must decline or give exactly the general reader's records, on the input
// and on what was written. A mismatch traps.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "source/types/page-data-direct.h"
#include "source/types/page-data.h"

namespace {

// Traps when the direct reader takes a text and reads it differently.
void checkDirect(std::string_view text) {
  const std::optional<zarn::types::PageDataStorage> direct = zarn::types::ReadPageDataStorageDirect(text);
  if (!direct) return;
  const zarn::Result<zarn::types::PageDataStorage> general = zarn::types::ReadPageDataStorageGeneral(text);
  if (!general || *general != *direct) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkDirect(input);
  zarn::Result<zarn::types::PageDataStorage> storage = zarn::types::ReadPageDataStorage(input);
  if (!storage) return 0;
  zarn::Result<std::string> written = zarn::types::WritePageDataStorage(*storage);
  if (!written) return 0;
  checkDirect(*written);
  zarn::Result<zarn::types::PageDataStorage> again = zarn::types::ReadPageDataStorage(*written);
  if (!again || *again != *storage) __builtin_trap();
  zarn::Result<std::string> rewritten = zarn::types::WritePageDataStorage(*again);
  if (!rewritten || *rewritten != *written) __builtin_trap();
  return 0;
}

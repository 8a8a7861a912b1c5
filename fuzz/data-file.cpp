// Fuzz target: read the input as a data file. A storage that reads must
// write (or refuse with an error), and what is written must read back as
// the same records and write to the same text again. A mismatch traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "source/types/page-data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  zarn::Result<zarn::types::PageDataStorage> storage = zarn::types::ReadPageDataStorage(input);
  if (!storage) return 0;
  zarn::Result<std::string> written = zarn::types::WritePageDataStorage(*storage);
  if (!written) return 0;
  zarn::Result<zarn::types::PageDataStorage> again = zarn::types::ReadPageDataStorage(*written);
  if (!again || *again != *storage) __builtin_trap();
  zarn::Result<std::string> rewritten = zarn::types::WritePageDataStorage(*again);
  if (!rewritten || *rewritten != *written) __builtin_trap();
  return 0;
}

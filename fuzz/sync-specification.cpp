// Fuzz target: read the input as a sync specification file. Errors are
// results; crashes, leaks and hangs are the findings. Reading the same
// bytes twice must give the same records.
#include "source/types/sync-specification.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  zarn::Result<zarn::types::SyncSpecification> first = zarn::types::ReadSyncSpecification(input);
  zarn::Result<zarn::types::SyncSpecification> second = zarn::types::ReadSyncSpecification(input);
  if (first.has_value() != second.has_value()) __builtin_trap();
  if (first && *first != *second) __builtin_trap();
  return 0;
}

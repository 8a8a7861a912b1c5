// Fuzz target: read the input as a PO file; a catalog that reads must write
// a text that reads back to the same catalog and writes to the same text
// again. A mismatch traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "libraries/utilities/po/po.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)zarn::po::Catalog::Parse(input, "fuzz.po", zarn::po::Keep::Translations);
  zarn::Result<zarn::po::Catalog> catalog = zarn::po::Catalog::Parse(input, "fuzz.po");
  if (!catalog) return 0;
  const std::string once = catalog->Write();
  zarn::Result<zarn::po::Catalog> again = zarn::po::Catalog::Parse(once, "fuzz.po");
  if (!again) __builtin_trap();
  if (again->Write() != once) __builtin_trap();
  return 0;
}

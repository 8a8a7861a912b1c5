// Fuzz target: decode the input as JSON; a value that decodes must encode,
// decode to an equal value, and encode to the same text again. A mismatch
// traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "libraries/utilities/json/json.h"
#include "libraries/utilities/value/data-value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)zarn::json::DecodeObject(input);
  zarn::Result<zarn::DataValue> value = zarn::json::Decode(input);
  if (!value) return 0;
  zarn::Result<std::string> once = zarn::json::Encode(*value);
  if (!once) __builtin_trap();
  zarn::Result<zarn::DataValue> again = zarn::json::Decode(*once);
  if (!again || !(*again == *value)) __builtin_trap();
  zarn::Result<std::string> twice = zarn::json::Encode(*again);
  if (!twice || *twice != *once) __builtin_trap();
  return 0;
}

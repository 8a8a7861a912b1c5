// Reading and writing a value inside nested data by a dotted path.
#pragma once

#include <string_view>

#include "libraries/utilities/error/error.h"
#include "libraries/utilities/value/data-value.h"

namespace zarn::pathaccess {

// GetValue over a DataValue root (the expression language's current value,
// the dataset handle at the start). Fails only with "invalid path " + path.
Result<DataValue> GetValue(const DataValue& root, std::string_view path);

}  // namespace zarn::pathaccess

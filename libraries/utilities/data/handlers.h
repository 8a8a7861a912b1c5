// The command handlers by kind of the current value. Each receives the
// segment's tokens (the command first) and returns the new current value,
// or its error for a command it does not accept.
#pragma once

#include <cstdint>

#include "libraries/utilities/data/util.h"
#include "libraries/utilities/error/error.h"
#include "libraries/utilities/value/data-value.h"

namespace zarn::data {

// `value` is a text.
Result<DataValue> handleStrings(TokenList tokens, const DataValue& value);
Result<DataValue> handleInteger(TokenList tokens, std::int64_t value);
Result<DataValue> handleFloat(TokenList tokens, double value);
Result<DataValue> handleBoolean(TokenList tokens, bool value);
Result<DataValue> handleNil(TokenList tokens);
// The dataset map, a section or entry of it, or a map with text keys.
Result<DataValue> handleMap(TokenList tokens, const DataValue::Map& map);

}  // namespace zarn::data

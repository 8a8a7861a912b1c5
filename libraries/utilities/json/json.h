// JSON: our own encoder for the JSON text form, decoding through
// nlohmann-json.
#pragma once

#include <string>
#include <string_view>

#include "libraries/utilities/error/error.h"
#include "libraries/utilities/value/data-value.h"

namespace zarn::json {

// The JSON text form: compact; object members in ascending byte order of
// key; strings with \" \\ \n \r \t, other control characters as \u00XX
// (lower-case hex), "<" ">" "&" as \u003c \u003e \u0026, U+2028/U+2029
// escaped, invalid UTF-8 as \ufffd. Integers in decimal, floats in the JSON
// number form, null, booleans; TextMap and TextTextMap as objects, List and
// TextList as arrays. An AnyMap or a dataset handle (at any depth) fails
// with an unsupported-type error; NaN and infinities with an
// unsupported-value error.
Result<std::string> Encode(const DataValue& value);

// Exactly one JSON value, white space around it allowed: objects become
// TextMap, arrays List, numbers Float, strings Text, true/false Boolean,
// null Null. Trailing text and syntax errors fail; empty input fails with
// "unexpected end of JSON input".
Result<DataValue> Decode(std::string_view text);

// Decodes a JSON object into a map (the translation blocks of a page). Any
// other JSON value, or a syntax error, fails; empty input fails with
// "unexpected end of JSON input".
Result<DataValue::Map> DecodeObject(std::string_view text);

}  // namespace zarn::json

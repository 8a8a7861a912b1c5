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
// with "json: unsupported type " and its type name; NaN and infinities
// with "json: unsupported value " and "NaN", "+Inf" or "-Inf". Nesting
// depth costs no call stack.
Result<std::string> Encode(const DataValue& value);

// Exactly one JSON value, white space around it allowed: objects become
// TextMap (a repeated key keeps its last value), arrays List, numbers
// Float, strings Text, true/false Boolean, null Null. Input that ends
// early (also empty input) fails with "unexpected end of JSON input";
// trailing text and other syntax errors (invalid UTF-8 and unpaired
// surrogate escapes among them, numbers beyond the float range) fail with
// "invalid JSON at offset N: " and the reason; more than 1000 levels of
// nesting fail with "json nested too deeply".
Result<DataValue> Decode(std::string_view text);

// Decodes a JSON object into a map (the translation blocks of a page). A
// syntax error fails as for Decode; null gives the empty map; any other
// JSON value fails with "cannot decode <array|string|number|boolean> into
// an object".
Result<DataValue::Map> DecodeObject(std::string_view text);

}  // namespace zarn::json

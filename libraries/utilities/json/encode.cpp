// The JSON text form, written by hand: nested values are walked with an
// explicit stack, so depth costs heap, not call stack.
#include <charconv>
#include <cmath>
#include <vector>

#include "libraries/utilities/json/json.h"
#include "libraries/utilities/text/text.h"

namespace zarn::json {
namespace {

constexpr std::string_view kLowerHex = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, char32_t character) {
  out += "\\u";
  out += kLowerHex[(character >> 12) & 0x0F];
  out += kLowerHex[(character >> 8) & 0x0F];
  out += kLowerHex[(character >> 4) & 0x0F];
  out += kLowerHex[character & 0x0F];
}

// Alternates between copying a run of plain bytes and dealing with the one character that ended
// it, until the text is used up.
void appendString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t position = 0;
  while (position < text.size()) {
    // Copy the longest run that needs no escape in one go.
    std::size_t plain = position;
    while (plain < text.size()) {
      const auto byte = static_cast<unsigned char>(text[plain]);
      // 0x7F passes as plain, being neither below 0x20 nor at or above 0x80. Each byte that stops
      // the run needs a branch below.
      if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\' || byte == '<' || byte == '>' ||
          byte == '&') {
        break;
      }
      ++plain;
    }
    out.append(text, position, plain - position);
    position = plain;
    // The run may have reached the end, and then there is no byte left to look at.
    if (position == text.size()) break;

    const auto byte = static_cast<unsigned char>(text[position]);
    if (byte >= 0x80) {
      const std::size_t start = position;
      // Decoding moves position past the character, which is why this branch continues without the
      // ++position below.
      const char32_t character = text::DecodeUtf8(text, position);
      if (character == 0x2028 || character == 0x2029) {
        appendUnicodeEscape(out, character);
      } else if (character == text::kReplacementCharacter && position - start == 1) {
        out += "\\ufffd";  // a byte that is not valid UTF-8
      } else {
        out.append(text, start, position - start);
      }
      continue;
    }
    ++position;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:  // other control characters, "<", ">" and "&"
        appendUnicodeEscape(out, byte);
        break;
    }
  }
  out += '"';
}

template <class Strings>
void appendStringArray(std::string& out, const Strings& strings) {
  out += '[';
  bool first = true;
  for (const std::string& text : strings) {
    if (!first) out += ',';
    first = false;
    appendString(out, text);
  }
  out += ']';
}

void appendInteger(std::string& out, std::int64_t value) {
  // The longest value, -9223372036854775808, has 20 characters, so the conversion always fits and
  // its error code needs no check. No terminator is written; result.ptr marks the end.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// A list or a map whose members are being written.
struct Frame {
  // Borrowed from the value given to Encode, which must outlive the walk unchanged.
  const DataValue* container;
  std::size_t index = 0;                // next list element
  DataValue::Map::const_iterator next;  // next map member
};

}  // namespace

// Each round writes the pending value, if there is one, then asks the innermost open container for
// the next. For [1] the list pushes a frame, the frame hands out 1, and once 1 is written the
// frame finds itself finished and closes. On failure the partial text is dropped.
Result<std::string> Encode(const DataValue& value) {
  std::string out;
  std::vector<Frame> stack;
  const DataValue* pending = &value;
  while (true) {
    if (pending != nullptr) {
      const DataValue& current = *pending;
      pending = nullptr;
      switch (current.kind()) {
        case DataValue::Kind::Null:
          out += "null";
          break;
        case DataValue::Kind::Boolean:
          out += current.AsBoolean() ? "true" : "false";
          break;
        case DataValue::Kind::Integer:
          appendInteger(out, current.AsInteger());
          break;
        case DataValue::Kind::Float:
          if (!std::isfinite(current.AsFloat())) {
            return Fail("json: unsupported value " + FormatFloatShortest(current.AsFloat()));
          }
          out += FormatFloatJson(current.AsFloat());
          break;
        case DataValue::Kind::Text:
          appendString(out, current.AsText());
          break;
        case DataValue::Kind::TextList:
          // The members are plain strings and cannot nest, so no frame is needed.
          appendStringArray(out, current.AsTextList());
          break;
        case DataValue::Kind::TextTextMap: {
          out += '{';
          bool first = true;
          for (const auto& [key, text] : current.AsTextTextMap()) {
            if (!first) out += ',';
            first = false;
            appendString(out, key);
            out += ':';
            appendString(out, text);
          }
          out += '}';
          break;
        }
        case DataValue::Kind::List:
          out += '[';
          stack.push_back({&current});
          break;
        case DataValue::Kind::TextMap:
          out += '{';
          stack.push_back({&current, 0, current.AsMap().begin()});
          break;
        case DataValue::Kind::AnyMap:
        case DataValue::Kind::Dataset:
          return Fail("json: unsupported type " + std::string(current.TypeName()));
      }
    }
    // Reached with no open container once the root is complete, whether it was a scalar or has
    // just been closed.
    if (stack.empty()) break;

    Frame& top = stack.back();
    if (top.container->kind() == DataValue::Kind::List) {
      const DataValue::List& list = top.container->AsList();
      if (top.index == list.size()) {
        out += ']';
        stack.pop_back();
        // pending is still null here, so the next round goes straight to the enclosing container.
        continue;
      }
      if (top.index > 0) out += ',';
      pending = &list[top.index++];
    } else {
      const DataValue::Map& map = top.container->AsMap();
      if (top.next == map.end()) {
        out += '}';
        stack.pop_back();
        continue;
      }
      // The comma test and the value's address both depend on next still naming this member, so
      // the iterator moves last.
      if (top.next != map.begin()) out += ',';
      appendString(out, top.next->first);
      out += ':';
      pending = &top.next->second;
      ++top.next;
    }
  }
  return out;
}

}  // namespace zarn::json

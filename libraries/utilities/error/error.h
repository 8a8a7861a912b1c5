// Error values shared by every unit: an operation that can fail returns
// Result<T> (a value or an Error) or Status (nothing or an Error).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace zarn {

struct Error {
  // The exact text shown to the user.
  std::string message;
  // Optional identity for errors that callers recognise by kind
  // (for example "MissingCommandError"); empty for plain errors.
  std::string_view kind = {};

  Error() = default;
  explicit Error(std::string text, std::string_view errorKind = {})
      : message(std::move(text)), kind(errorKind) {}

  const std::string& Message() const { return message; }
  bool Is(std::string_view errorKind) const { return !kind.empty() && kind == errorKind; }
  friend bool operator==(const Error& a, const Error& b) {
    return a.message == b.message && a.kind == b.kind;
  }
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message, std::string_view kind = {}) {
  return std::unexpected<Error>(Error(std::move(message), kind));
}

inline Status Ok() { return {}; }

}  // namespace zarn

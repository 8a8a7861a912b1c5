#include "libraries/utilities/po/gettext-check.h"

#include <gettext-po.h>

#if defined(__SANITIZE_ADDRESS__)
// libgettextpo 0.21 never frees some strings it copies (the comment lists
// of its reader); the leak checker is told to look past them, so that it
// still catches ours.
// Seen by the sanitizer's runtime only when exported, as the build hides
// every other symbol.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libgettextpo\n";
}
#endif

namespace zarn::po::detail {

namespace {

// The library reports through a handler without a user pointer and is not
// reentrant; one check at a time collects into this.
thread_local std::optional<std::string>* firstError = nullptr;

void record(int severity, const char* filename, std::size_t line, const char* text) {
  if (firstError == nullptr || severity == PO_SEVERITY_WARNING || firstError->has_value()) return;
  std::string message;
  if (filename != nullptr) {
    message = filename;
    if (line != static_cast<std::size_t>(-1)) message += ":" + std::to_string(line);
    message += ": ";
  }
  message += text != nullptr ? text : "error";
  *firstError = std::move(message);
}

void onError(int severity, po_message_t, const char* filename, std::size_t line, std::size_t, int,
             const char* text) {
  record(severity, filename, line, text);
}

void onError2(int severity, po_message_t, const char* filename, std::size_t line, std::size_t, int,
              const char* text, po_message_t, const char*, std::size_t, std::size_t, int, const char*) {
  record(severity, filename, line, text);
}

const po_xerror_handler kHandler = {onError, onError2};

}  // namespace

std::optional<std::string> GettextError(const std::string& path) {
  std::optional<std::string> error;
  firstError = &error;
  po_file_t file = po_file_read(path.c_str(), &kHandler);
  firstError = nullptr;
  if (file != nullptr) po_file_free(file);
  return error;
}

}  // namespace zarn::po::detail

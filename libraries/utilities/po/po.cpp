#include "libraries/utilities/po/po.h"

#include <gettext-po.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "libraries/utilities/files/files.h"

#if defined(__SANITIZE_ADDRESS__)
// libgettextpo 0.21 never frees some strings it copies (a message's
// msgctxt, the comment lists of the reader); the leak checker is told to
// look past them, so that it still catches ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgettextpo\n"; }
#endif

namespace zarn::po {

namespace {

// The library reports through a handler without a user pointer; it is not
// reentrant either, so one run at a time collects into this.
struct Problems {
  bool failed = false;
  std::string first;
};
thread_local Problems* currentProblems = nullptr;

void record(int severity, const char* filename, std::size_t line, const char* text) {
  if (currentProblems == nullptr || severity == PO_SEVERITY_WARNING || currentProblems->failed) return;
  currentProblems->failed = true;
  std::string& message = currentProblems->first;
  if (filename != nullptr) {
    message = filename;
    if (line != static_cast<std::size_t>(-1)) message += ":" + std::to_string(line);
    message += ": ";
  }
  message += text != nullptr ? text : "error";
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

class ProblemScope {
 public:
  ProblemScope() { currentProblems = &problems_; }
  ~ProblemScope() { currentProblems = nullptr; }
  ProblemScope(const ProblemScope&) = delete;
  ProblemScope& operator=(const ProblemScope&) = delete;
  const Problems& problems() const { return problems_; }

 private:
  Problems problems_;
};

std::string lowerFirst(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool isUtf8Charset(std::string_view charset) {
  // "CHARSET" is the placeholder of a template nobody has filled in yet.
  for (std::string_view name : {"UTF-8", "UTF8", "ASCII", "US-ASCII", "CHARSET"}) {
    if (equalsIgnoringCase(charset, name)) return true;
  }
  return false;
}

po_message_t headerMessage(po_file_t file) {
  po_message_iterator_t iterator = po_message_iterator(file, nullptr);
  po_message_t found = nullptr;
  while (po_message_t message = po_next_message(iterator)) {
    if (po_message_msgctxt(message) == nullptr && *po_message_msgid(message) == '\0' &&
        !po_message_is_obsolete(message)) {
      found = message;
      break;
    }
  }
  po_message_iterator_free(iterator);
  return found;
}

bool allTranslated(po_message_t message) {
  if (po_message_msgid_plural(message) == nullptr) return *po_message_msgstr(message) != '\0';
  bool any = false;
  for (int index = 0;; ++index) {
    const char* text = po_message_msgstr_plural(message, index);
    if (text == nullptr) break;
    if (*text == '\0') return false;
    any = true;
  }
  return any;
}

}  // namespace

struct Catalog::File {
  po_file_t handle = nullptr;
  // Stands after the last message, so that adding is not a walk each time.
  po_message_iterator_t appender = nullptr;
  explicit File(po_file_t file) : handle(file) {}
  ~File() {
    if (appender != nullptr) po_message_iterator_free(appender);
    if (handle != nullptr) po_file_free(handle);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
};

Catalog::Catalog(std::unique_ptr<File> file) : file_(std::move(file)) {}
Catalog::Catalog(Catalog&&) noexcept = default;
Catalog& Catalog::operator=(Catalog&&) noexcept = default;
Catalog::~Catalog() = default;

Catalog Catalog::Create(std::string_view header) {
  Catalog catalog(std::make_unique<File>(po_file_create()));
  po_message_t message = po_message_create();
  po_message_set_msgid(message, "");
  po_message_set_msgstr(message, std::string(header).c_str());
  po_message_iterator_t iterator = po_message_iterator(catalog.file_->handle, nullptr);
  po_message_insert(iterator, message);
  po_message_iterator_free(iterator);
  return catalog;
}

Result<Catalog> Catalog::Read(const std::string& path) {
  // Read here first for a plain message when the file is not there or not
  // readable; the library would only say that it failed.
  if (auto bytes = files::ReadFile(path); !bytes) return std::unexpected(std::move(bytes.error()));
  ProblemScope scope;
  po_file_t handle = po_file_read(path.c_str(), &kHandler);
  Catalog catalog(std::make_unique<File>(handle));
  if (scope.problems().failed) return Fail(scope.problems().first);
  if (handle == nullptr) return Fail("read " + path + ": not a PO file");
  if (auto contentType = HeaderField(catalog.Header(), "Content-Type")) {
    const auto at = contentType->find("charset=");
    if (at != std::string::npos) {
      const std::string_view charset = trimmed(std::string_view(*contentType).substr(at + 8));
      if (!isUtf8Charset(charset)) {
        return Fail(path + ": charset " + std::string(charset) + " is not UTF-8 (convert it with msgconv)");
      }
    }
  }
  return catalog;
}

std::string Catalog::Header() const {
  const char* header = po_file_domain_header(file_->handle, nullptr);
  return header != nullptr ? header : "";
}

void Catalog::SetHeaderField(std::string_view name, std::string_view value) {
  po_message_t header = headerMessage(file_->handle);
  if (header == nullptr) {
    header = po_message_create();
    po_message_set_msgid(header, "");
    po_message_set_msgstr(header, "");
    po_message_iterator_t iterator = po_message_iterator(file_->handle, nullptr);
    po_message_insert(iterator, header);
    po_message_iterator_free(iterator);
  }
  char* changed =
      po_header_set_field(po_message_msgstr(header), std::string(name).c_str(), std::string(value).c_str());
  po_message_set_msgstr(header, changed);
  std::free(changed);
  po_message_set_fuzzy(header, 0);
}

std::vector<MessageView> Catalog::Messages() const {
  std::vector<MessageView> messages;
  po_message_iterator_t iterator = po_message_iterator(file_->handle, nullptr);
  while (po_message_t message = po_next_message(iterator)) {
    const char* context = po_message_msgctxt(message);
    const char* id = po_message_msgid(message);
    if (context == nullptr && *id == '\0') continue;  // the header
    MessageView view;
    if (context != nullptr) view.Context = context;
    view.Id = id;
    view.Translation = po_message_msgstr(message);
    view.Plural = po_message_msgid_plural(message) != nullptr;
    view.Fuzzy = po_message_is_fuzzy(message) != 0;
    view.Obsolete = po_message_is_obsolete(message) != 0;
    view.Translated = allTranslated(message);
    messages.push_back(view);
  }
  po_message_iterator_free(iterator);
  return messages;
}

void Catalog::Add(const NewMessage& message) {
  po_message_t entry = po_message_create();
  if (message.Context) po_message_set_msgctxt(entry, std::string(*message.Context).c_str());
  po_message_set_msgid(entry, std::string(message.Id).c_str());
  po_message_set_msgstr(entry, std::string(message.Translation).c_str());
  for (const std::string& reference : message.References) {
    po_message_add_filepos(entry, reference.c_str(), static_cast<std::size_t>(-1));
  }
  if (!message.ExtractedComment.empty()) {
    po_message_set_extracted_comments(entry, std::string(message.ExtractedComment).c_str());
  }
  if (message.Fuzzy) po_message_set_fuzzy(entry, 1);
  if (file_->appender == nullptr) {
    file_->appender = po_message_iterator(file_->handle, nullptr);
    while (po_next_message(file_->appender) != nullptr) {
    }
  }
  po_message_insert(file_->appender, entry);
}

Result<std::string> Catalog::Write() const {
  // The library writes to a named file only: a private temporary file,
  // read back and removed.
  const char* directory = std::getenv("TMPDIR");
  std::string path = std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
                     "/zarn-po-XXXXXX";
  const int descriptor = mkstemp(path.data());
  if (descriptor < 0) return Fail("create temporary file " + path + ": " + lowerFirst(std::strerror(errno)));
  close(descriptor);
  ProblemScope scope;
  po_file_write(file_->handle, path.c_str(), &kHandler);
  Result<std::string> bytes = files::ReadFile(path);
  unlink(path.c_str());
  if (scope.problems().failed) return Fail(scope.problems().first);
  return bytes;
}

std::optional<std::string> HeaderField(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const auto end = header.find('\n');
    const std::string_view line = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
      return std::string(trimmed(line.substr(name.size() + 1)));
    }
  }
  return std::nullopt;
}

}  // namespace zarn::po

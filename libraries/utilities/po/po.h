// Gettext PO files (catalogs of messages) read and written by gettext's own
// library, so that escapes, multi-line strings, plural entries, obsolete
// entries, flags and comments come and go exactly as PO tools know them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/utilities/error/error.h"

namespace zarn::po {

// One message as read; the views stay valid while its Catalog lives and is
// not changed.
struct MessageView {
  std::optional<std::string_view> Context;  // msgctxt; none when absent
  std::string_view Id;                      // msgid
  std::string_view Translation;             // msgstr (msgstr[0] for plural entries)
  bool Plural = false;
  bool Fuzzy = false;
  bool Obsolete = false;
  // A translation is there: msgstr, or every msgstr[n], not empty.
  bool Translated = false;
};

// A message to add to a catalog.
struct NewMessage {
  std::optional<std::string_view> Context;
  std::string_view Id;
  std::string_view Translation;
  // "#:" references, written as they are ("index.html:welcome").
  std::vector<std::string> References;
  // "#." comment; may hold line breaks.
  std::string_view ExtractedComment;
  bool Fuzzy = false;
};

// The text the header entry's msgstr holds in a new catalog.
inline constexpr std::string_view kDefaultHeader =
    "Project-Id-Version: \n"
    "Report-Msgid-Bugs-To: \n"
    "PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\n"
    "Last-Translator: FULL NAME <EMAIL@ADDRESS>\n"
    "Language-Team: LANGUAGE <LL@li.org>\n"
    "Language: \n"
    "MIME-Version: 1.0\n"
    "Content-Type: text/plain; charset=UTF-8\n"
    "Content-Transfer-Encoding: 8bit\n";

class Catalog {
 public:
  // An empty catalog with a header entry holding `header`.
  static Catalog Create(std::string_view header = kDefaultHeader);
  // Reads a PO file. A syntax error is an error "<path>:<line>: <reason>"
  // (the first one); a file that cannot be opened "open <path>: <reason>";
  // a charset other than UTF-8 (or ASCII) is refused.
  static Result<Catalog> Read(const std::string& path);

  Catalog(Catalog&&) noexcept;
  Catalog& operator=(Catalog&&) noexcept;
  ~Catalog();

  // The header entry's msgstr ("" when there is none).
  std::string Header() const;
  // Sets one "Name: value" line of the header (added at the end when
  // missing) and clears the header's fuzzy flag.
  void SetHeaderField(std::string_view name, std::string_view value);

  // Every message but the header, obsolete ones included, in file order.
  std::vector<MessageView> Messages() const;
  void Add(const NewMessage& message);

  // The catalog in PO syntax, as gettext writes it.
  Result<std::string> Write() const;

 private:
  struct File;
  explicit Catalog(std::unique_ptr<File> file);
  std::unique_ptr<File> file_;
};

// The value of the header line "Name: value", without surrounding white
// space; none when the header has no such line.
std::optional<std::string> HeaderField(std::string_view header, std::string_view name);

}  // namespace zarn::po

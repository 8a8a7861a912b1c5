// Gettext PO files (catalogs of messages): read and written in the layout
// that gettext's own tools write with --no-wrap, so that escapes, multi-line
// strings, plural entries, obsolete entries, previous strings, flags and
// comments round-trip. gettext's libgettextpo stands behind the reader for
// files that are not well-formed: its message, with file and line, is the
// error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/utilities/error/error.h"

namespace zarn::po {

struct Message {
  std::vector<std::string> Comments;           // "#" lines, the text after "#" as it is
  std::vector<std::string> ExtractedComments;  // "#." lines
  std::vector<std::string> References;         // "#:" words ("index.html:welcome")
  bool Fuzzy = false;
  std::vector<std::string> Flags;               // the other "#," flags ("c-format")
  std::optional<std::string> PreviousContext;   // "#| msgctxt"
  std::optional<std::string> PreviousId;        // "#| msgid"
  std::optional<std::string> PreviousIdPlural;  // "#| msgid_plural"
  std::optional<std::string> Context;           // msgctxt; none when absent
  std::string Id;
  std::optional<std::string> IdPlural;
  // msgstr, or msgstr[0] of a plural entry.
  std::string Translation;
  // msgstr[1], msgstr[2], ... of a plural entry.
  std::vector<std::string> PluralTranslations;
  bool Obsolete = false;

  // Every msgstr is there and not empty.
  bool Translated() const;
};

// What a reader keeps: everything, or only what a look-up of translations
// needs (contexts, ids, translations, flags). The file is checked whole
// either way, except that with Translations the caller, which indexes the
// messages anyway, looks for duplicate messages.
enum class Keep { Everything, Translations };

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
  // Reads a PO file. A file that is not well-formed is an error
  // "<path>:<line>: <reason>" (the first one); a file that cannot be read
  // "open <path>: <reason>"; a charset other than UTF-8 (or ASCII) is
  // refused.
  static Result<Catalog> Read(const std::string& path, Keep keep = Keep::Everything);
  // The same for PO text; `name` stands for the file in messages.
  static Result<Catalog> Parse(std::string_view text, std::string_view name, Keep keep = Keep::Everything);

  // The header entry's msgstr ("" when there is none).
  std::string Header() const;
  // Sets one "Name: value" line of the header (added at the end when
  // missing; a header entry is made when there is none) and clears the
  // header's fuzzy flag.
  void SetHeaderField(std::string_view name, std::string_view value);

  // Every message but the header, obsolete ones included, in file order.
  const std::vector<Message>& Messages() const { return messages_; }
  void Add(Message message) { messages_.push_back(std::move(message)); }
  void Reserve(std::size_t count) { messages_.reserve(count); }

  // The catalog in PO syntax: the header first, a blank line between
  // entries, strings broken only after "\n".
  std::string Write() const;

 private:
  std::optional<Message> header_;
  std::vector<Message> messages_;
};

// The value of the header line "Name: value", without surrounding white
// space; none when the header has no such line.
std::optional<std::string> HeaderField(std::string_view header, std::string_view name);

}  // namespace zarn::po

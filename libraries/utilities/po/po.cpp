/*
 * Turns PO text into messages and writes messages back as PO text. Parsing feeds one line at a
 * time to a small state machine, which fills the last element of the message list in place until
 * the next entry, or the end of the text, completes it. The parsed header and list then move into
 * a catalog, and the charset the header names is checked. Reading from disk adds a second step:
 * when the text is malformed, libgettextpo reads the same file and its wording replaces ours.
 * Writing is a plain walk over the header and messages, with the escaping that the parser undoes.
 */
#include "libraries/utilities/po/po.h"

#include <algorithm>
#include <unordered_map>

#include "libraries/utilities/files/files.h"
#include "libraries/utilities/po/gettext-check.h"
#include "libraries/utilities/text/hash.h"

namespace zarn::po {

namespace {

constexpr std::string_view kSpaces = " \t";

// The early return covers text that is empty or all spaces; past it a last character to keep
// exists, so the length cannot wrap. With the default set, " a b " gives "a b".
std::string_view trimmed(std::string_view text, std::string_view spaces = kSpaces) {
  const auto first = text.find_first_not_of(spaces);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

std::string_view skipSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(kSpaces);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// Folds only the ASCII letters, so the result does not depend on the locale. The sizes are
// compared first because std::equal reads as many characters from b as a has.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// ASCII names pass because ASCII bytes are already valid UTF-8 and need no conversion.
bool isUtf8Charset(std::string_view charset) {
  // "CHARSET" is the placeholder of a template nobody has filled in yet.
  for (std::string_view name : {"UTF-8", "UTF8", "ASCII", "US-ASCII", "CHARSET"}) {
    if (equalsIgnoringCase(charset, name)) return true;
  }
  return false;
}

// Gives -1 for a character that is no hex digit, which is how the escape loop in appendString
// knows where to stop.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One PO file, line by line: comments gather for the next entry; keywords
// and continuation strings fill it.
class Reader {
 public:
  // Holds views only: the text and the name must outlive the reader.
  Reader(std::string_view text, std::string_view name, Keep keep) : text_(text), name_(name), keep_(keep) {}

  // The header entry and the other messages, in file order.
  struct Parsed {
    std::optional<Message> header;
    std::vector<Message> messages;
  };

  // Consumes the text and moves the result out, so a reader is good for one run. The first failing
  // line ends it, and nothing of what was parsed so far is returned.
  Result<Parsed> Run() {
    // Rarely fewer than 64 bytes a message in the files gettext writes.
    parsed_.messages.reserve(text_.size() / 64);
    while (!text_.empty()) {
      // Without a final line break, end is npos: substr then takes the whole rest, and the text
      // becomes empty, which ends the loop.
      const auto end = text_.find('\n');
      std::string_view line = text_.substr(0, end);
      text_ = end == std::string_view::npos ? std::string_view() : text_.substr(end + 1);
      ++line_;
      while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (auto handled = handleLine(skipSpaces(line)); !handled)
        return std::unexpected(std::move(handled.error()));
    }
    // The text may end only between entries or after a msgstr; an entry cut off earlier is an
    // error at the last line read. The check comes before finish(), which takes any stage but None
    // for a complete entry.
    if (stage_ != Stage::None && stage_ != Stage::Translation) return fail("missing 'msgstr' section");
    if (auto finished = finish(); !finished) return std::unexpected(std::move(finished.error()));
    return std::move(parsed_);
  }

 private:
  // The last keyword seen of the entry being read. None also holds while only comments and
  // previous strings have been gathered for it; Translation means the entry can be completed.
  enum class Stage { None, Context, Id, IdPlural, Translation };

  std::unexpected<Error> fail(std::string_view reason) const {
    return std::unexpected(
        Error(std::string(name_) + ":" + std::to_string(line_) + ": " + std::string(reason)));
  }

  // Blank lines do nothing: entries are told apart by their keywords and comments. The order of
  // the tests matters, as "#~" and "#|" lines carry keywords and must be taken out before the
  // general "#" case.
  Status handleLine(std::string_view line) {
    if (line.empty()) return Ok();
    if (line.starts_with("#~")) {
      line.remove_prefix(2);
      // "#~|" marks a previous string of an obsolete entry, so both flags are passed on.
      const bool previous = line.starts_with('|');
      if (previous) line.remove_prefix(1);
      line = skipSpaces(line);
      if (line.empty()) return Ok();
      return keywordOrString(line, true, previous);
    }
    if (line.starts_with("#|")) {
      line = skipSpaces(line.substr(2));
      return line.empty() ? Ok() : keywordOrString(line, false, true);
    }
    if (line.front() == '#') {
      // Has to run before the first use of current(): a comment after a msgstr belongs to the next
      // entry, and current() would still return the old one.
      if (auto started = startComments(); !started) return started;
      const bool everything = keep_ == Keep::Everything;
      if (line.starts_with("#.")) {
        if (!everything) return Ok();
        current().ExtractedComments.emplace_back(skipSpaces(line.substr(2)));
      } else if (line.starts_with("#:")) {
        if (!everything) return Ok();
        std::string_view rest = line.substr(2);
        // Splits at spaces and tabs: " a.html:1  b.html" gives "a.html:1" and "b.html". The min
        // turns npos into the length for the last word.
        while (!(rest = skipSpaces(rest)).empty()) {
          const auto end = std::min(rest.find_first_of(kSpaces), rest.size());
          current().References.emplace_back(rest.substr(0, end));
          rest.remove_prefix(end);
        }
      } else if (line.starts_with("#,")) {
        std::string_view rest = line.substr(2);
        while (!rest.empty()) {
          // For " fuzzy, c-format" the comma is at 6, giving "fuzzy"; then 7 characters go and "
          // c-format" is left. It has no comma, so the min yields its length and the loop ends
          // after it.
          const auto comma = std::min(rest.find(','), rest.size());
          // A carriage return ending a flag would end the line when written
          // back, and line ends drop it.
          const std::string_view flag = trimmed(rest.substr(0, comma), " \t\r");
          rest.remove_prefix(std::min(comma + 1, rest.size()));
          if (flag == "fuzzy") {
            // Kept apart from Flags, so that writeMessage can put it first and the other flags
            // never repeat it.
            current().Fuzzy = true;
          } else if (!flag.empty()) {
            current().Flags.emplace_back(flag);
          }
        }
      } else if (everything) {
        // Only the "#" is cut off; leading spaces stay in the comment, and writeMessage puts the
        // "#" straight back in front.
        current().Comments.emplace_back(line.substr(1));
      }
      return Ok();
    }
    return keywordOrString(line, false, false);
  }

  // Comments and previous strings open the next entry once this one is
  // complete.
  Status startComments() {
    if (stage_ == Stage::Translation) return finish();
    if (stage_ != Stage::None) return fail("missing 'msgstr' section");
    return Ok();
  }

  // Expects a line that is not empty and has no leading spaces, as handleLine passes it. A line
  // starting with a quote continues the last string; any other must be a keyword followed by a
  // quoted string.
  Status keywordOrString(std::string_view line, bool obsolete, bool previous) {
    if (line.front() == '"') {
      // A continuation must carry the same marker as the string it continues: a bare "x" after a
      // "#~ msgid" line is an error. last_ is null until an entry has its first string.
      if (last_ == nullptr || lastObsolete_ != obsolete || lastPrevious_ != previous) {
        return fail("syntax error");
      }
      return appendString(line, *last_);
    }
    // The quote is among the stops, so that a keyword directly followed by its string, as in
    // msgid"a", is still split correctly.
    const auto end = std::min(line.find_first_of(" \t\""), line.size());
    const std::string_view keyword = line.substr(0, end);
    const std::string_view rest = skipSpaces(line.substr(end));
    if (rest.empty() || rest.front() != '"') return fail("syntax error");
    if (previous) {
      // A previous string stands before its entry, so it closes a completed one first, just as a
      // comment does. Only then may current() pick the field.
      if (auto started = startComments(); !started) return started;
      std::optional<std::string>* field = keyword == "msgctxt"        ? &current().PreviousContext
                                          : keyword == "msgid"        ? &current().PreviousId
                                          : keyword == "msgid_plural" ? &current().PreviousIdPlural
                                                                      : nullptr;
      if (field == nullptr) return fail("keyword \"" + std::string(keyword) + "\" unknown");
      if (keep_ == Keep::Translations) {
        // Checked all the same, into a scratch string.
        scratch_.clear();
        // Going through take() also makes last_ point at the scratch string, so that continuation
        // lines of the dropped string find a target and are checked too.
        return take(rest, scratch_, obsolete, previous);
      }
      field->emplace();
      return take(rest, **field, obsolete, previous);
    }
    if (keyword == "msgctxt" || keyword == "msgid") {
      // Closing the finished entry must come before Obsolete is set below, or the flag would land
      // on the old entry instead of the new one.
      if (stage_ == Stage::Translation) {
        if (auto finished = finish(); !finished) return finished;
      }
      if (obsolete) current().Obsolete = true;
      if (keyword == "msgctxt") {
        if (stage_ != Stage::None) return fail("syntax error");
        stage_ = Stage::Context;
        current().Context.emplace();
        start_ = line_;
        return take(rest, *current().Context, obsolete, previous);
      }
      if (stage_ != Stage::None && stage_ != Stage::Context) return fail("missing 'msgstr' section");
      // With a msgctxt the entry's start is already recorded at that line, so it is set here only
      // when msgid comes first.
      if (stage_ == Stage::None) start_ = line_;
      stage_ = Stage::Id;
      return take(rest, current().Id, obsolete, previous);
    }
    // One "#~" keyword line is enough to make the whole entry obsolete.
    if (obsolete) current().Obsolete = true;
    if (keyword == "msgid_plural") {
      if (stage_ != Stage::Id) return fail("syntax error");
      stage_ = Stage::IdPlural;
      current().IdPlural.emplace();
      return take(rest, *current().IdPlural, obsolete, previous);
    }
    if (keyword == "msgstr") {
      if (stage_ != Stage::Id)
        return fail(stage_ == Stage::IdPlural ? "missing 'msgstr[]' section" : "syntax error");
      stage_ = Stage::Translation;
      current().Translation.clear();
      return take(rest, current().Translation, obsolete, previous);
    }
    if (keyword.starts_with("msgstr[") && keyword.ends_with("]")) {
      // The prefix has 7 characters and the bracket 1, so the keyword has at least 8 and the
      // length cannot wrap. "msgstr[12]" has 10, which leaves the 2 digits "12".
      const std::string_view digits = keyword.substr(7, keyword.size() - 8);
      std::size_t index = 0;
      for (char c : digits) {
        // Stopping once the index has passed 1000 keeps it from overflowing on a long run of
        // digits: the largest value it can reach is 10009.
        if (c < '0' || c > '9' || index > 1000) return fail("syntax error");
        index = index * 10 + static_cast<std::size_t>(c - '0');
      }
      if (digits.empty() || !current().IdPlural ||
          (stage_ != Stage::IdPlural && stage_ != Stage::Translation))
        return fail("syntax error");
      // Forms must come in order without gaps. After msgid_plural only 0 fits; after msgstr[0] the
      // list is still empty, so 1 is next; after msgstr[1] it holds one, so 2 is next.
      const std::size_t expected = stage_ == Stage::IdPlural ? 0 : current().PluralTranslations.size() + 1;
      if (index != expected) return fail("plural form has wrong index");
      const bool first = stage_ == Stage::IdPlural;
      stage_ = Stage::Translation;
      // Form 0 goes to Translation and form n to PluralTranslations[n - 1], the same mapping
      // writeMessage uses.
      if (first) return take(rest, current().Translation, obsolete, previous);
      // Growing the list may move its strings, which leaves last_ dangling until take() points it
      // at the new one.
      current().PluralTranslations.emplace_back();
      return take(rest, current().PluralTranslations.back(), obsolete, previous);
    }
    return fail("keyword \"" + std::string(keyword) + "\" unknown");
  }

  // Remembers the field and the kind of line, so that continuation lines append to the same
  // string. The pointer stays good because the entry does not move while it is open, and finish()
  // clears it.
  Status take(std::string_view quoted, std::string& field, bool obsolete, bool previous) {
    last_ = &field;
    lastObsolete_ = obsolete;
    lastPrevious_ = previous;
    return appendString(quoted, field);
  }

  // One quoted string with its escapes; only white space may follow.
  Status appendString(std::string_view quoted, std::string& out) {
    // Starts behind the opening quote, which the callers have checked. For "a\"b" the first pass
    // stops at the backslash at 2 and takes the escaped quote; the second looks for a quote again,
    // as the known one at 3 is behind i, and ends at 5.
    std::size_t i = 1;
    // The next quote from i on, kept while it is ahead: a search for one
    // character goes by blocks, one for either of two goes byte by byte.
    std::size_t quote = quoted.find('"', i);
    for (;;) {
      // The plain run up to the next quote or escape, in one piece.
      if (quote != std::string_view::npos && quote < i) quote = quoted.find('"', i);
      const std::size_t runEnd = quote == std::string_view::npos ? quoted.size() : quote;
      // Looks no further than the next quote, so a backslash found here comes before it and is
      // handled first. It may be escaping that very quote.
      const std::size_t backslash = quoted.substr(0, runEnd).find('\\', i);
      const std::size_t stop = backslash != std::string_view::npos ? backslash : quote;
      if (stop == std::string_view::npos) return fail("end-of-line within string");
      out.append(quoted.substr(i, stop - i));
      i = stop + 1;
      if (quoted[stop] == '"') break;
      if (i >= quoted.size()) return fail("end-of-line within string");
      const char e = quoted[i++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'a':
          out += '\a';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'v':
          out += '\v';
          break;
        case '\\':
          out += '\\';
          break;
        case '"':
          out += '"';
          break;
        case 'x': {
          int value = 0;
          std::size_t digits = 0;
          // Takes as many hex digits as follow and keeps the low eight bits at each step, so the
          // value cannot overflow: \x141 goes 0x01, 0x14, 0x41 and gives "A".
          while (i < quoted.size() && hexValue(quoted[i]) >= 0)
            value = (value * 16 + hexValue(quoted[i++])) & 0xFF, ++digits;
          if (digits == 0) return fail("invalid control sequence");
          out += static_cast<char>(value);
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            int value = e - '0';
            // At most three octal digits in all: \101 is 65, "A", and a fourth digit would be
            // plain text. Three digits can reach 511, hence the mask below.
            for (int n = 0; n < 2 && i < quoted.size() && quoted[i] >= '0' && quoted[i] <= '7'; ++n)
              value = value * 8 + (quoted[i++] - '0');
            out += static_cast<char>(value & 0xFF);
            break;
          }
          return fail("invalid control sequence");
      }
    }
    if (!trimmed(quoted.substr(i)).empty()) return fail("syntax error");
    return Ok();
  }

  static std::size_t keyHash(const Message& message) {
    return message.Context ? text::SeededHashOf(*message.Context, message.Id)
                           : text::SeededHashOf(message.Id);
  }

  // Reports the line the entry began on: by the time finish() runs, the reader is already at the
  // next entry or at the end of the text.
  std::unexpected<Error> duplicate() {
    line_ = start_;
    return fail("duplicate message definition");
  }

  // The entry being read is built in place at the end of the message list
  // (opened by its first line), so that finishing it moves nothing.
  Message& current() {
    if (!open_) {
      parsed_.messages.emplace_back();
      open_ = true;
    }
    return parsed_.messages.back();
  }

  // Completes the open entry; does nothing when none is open. Its callers make sure that the stage
  // is Translation, or None when the text ends.
  Status finish() {
    // The entry may be moved or removed below, and the list may grow later, so the pointer into it
    // must not survive.
    last_ = nullptr;
    if (!open_) return Ok();
    open_ = false;
    Message& entry = parsed_.messages.back();
    if (stage_ == Stage::None) {
      // Comments without an entry after them are dropped, as gettext does.
      parsed_.messages.pop_back();
      return Ok();
    }
    stage_ = Stage::None;
    // The header is the entry with an empty msgid and no msgctxt. It leaves the list, and a second
    // one is refused in either mode. An obsolete entry of that form stays an ordinary message.
    if (!entry.Context && entry.Id.empty() && !entry.Obsolete) {
      if (parsed_.header) return duplicate();
      parsed_.header = std::move(entry);
      parsed_.messages.pop_back();
      return Ok();
    }
    if (!entry.Obsolete && keep_ == Keep::Everything) {
      // Messages are found again by index: the list grows, so views into
      // it would not last.
      const std::size_t index = parsed_.messages.size() - 1;
      const std::size_t hash = keyHash(entry);
      const auto [first, last] = keys_.equal_range(hash);
      for (auto at = first; at != last; ++at) {
        const Message& other = parsed_.messages[at->second];
        // Equal hashes do not prove equal keys, so the strings decide. Comparing the optionals
        // keeps an empty msgctxt apart from none at all.
        if (other.Context == entry.Context && other.Id == entry.Id) return duplicate();
      }
      keys_.emplace(hash, index);
    }
    return Ok();
  }

 private:
  std::string_view text_;
  std::string_view name_;
  Keep keep_;
  std::size_t line_ = 0;
  std::size_t start_ = 0;
  Parsed parsed_;
  std::string scratch_;
  bool open_ = false;
  Stage stage_ = Stage::None;
  std::string* last_ = nullptr;
  bool lastObsolete_ = false;
  bool lastPrevious_ = false;
  std::unordered_multimap<std::size_t, std::size_t> keys_;  // hash to index
};

// Writes the escapes that appendString reads back. All other bytes go out unchanged, so UTF-8 text
// stays readable.
void writeEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\v':
        out += "\\v";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        out += c;
    }
  }
}

// A keyword and its string, broken after every "\n" that is not the last
// character (then the first line holds "").
void writeField(std::string& out, std::string_view prefix, std::string_view keyword, std::string_view value) {
  const auto inner = value.find('\n');
  // "a\n" stays on one line, as its only line break is the last character; "a\nb" is broken, since
  // 1 + 1 < 3.
  const bool broken = inner != std::string_view::npos && inner + 1 < value.size();
  out += prefix;
  out += keyword;
  out += " \"";
  if (!broken) {
    writeEscaped(out, value);
    out += "\"\n";
    return;
  }
  out += "\"\n";
  while (!value.empty()) {
    const auto end = value.find('\n');
    // Each piece keeps its line break, so the pieces joined give the value again.
    const std::size_t size = end == std::string_view::npos ? value.size() : end + 1;
    out += prefix;
    out += '"';
    writeEscaped(out, value.substr(0, size));
    out += "\"\n";
    value.remove_prefix(size);
  }
}

// A comment line per line of `text`: a line break in a comment must not
// end the comment.
void writeComment(std::string& out, std::string_view marker, std::string_view text) {
  // The body runs once even for empty text, so that an empty comment still yields its marker line.
  do {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    out += marker;
    out += line;
    out += '\n';
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  } while (!text.empty());
}

void writeMessage(std::string& out, const Message& message) {
  for (const std::string& comment : message.Comments) writeComment(out, "#", comment);
  for (const std::string& comment : message.ExtractedComments) {
    if (comment.empty()) {
      out += "#.\n";
    } else {
      writeComment(out, "#. ", comment);
    }
  }
  if (!message.References.empty()) {
    // References are separated by white space: any in one becomes "_".
    out += "#:";
    for (const std::string& reference : message.References) {
      out += ' ';
      // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and
      // turn into "_" too.
      for (char c : reference) out += static_cast<unsigned char>(c) <= ' ' ? '_' : c;
    }
    out += '\n';
  }
  if (message.Fuzzy || !message.Flags.empty()) {
    out += "#,";
    if (message.Fuzzy) out += " fuzzy";
    for (std::size_t i = 0; i < message.Flags.size(); ++i) {
      // Only the first flag with no "fuzzy" before it goes without a comma: "#, c-format", but "#,
      // fuzzy, c-format".
      out += (i == 0 && !message.Fuzzy) ? " " : ", ";
      out += message.Flags[i];
    }
    out += '\n';
  }
  const std::string_view previous = message.Obsolete ? "#~| " : "#| ";
  if (message.PreviousContext) writeField(out, previous, "msgctxt", *message.PreviousContext);
  if (message.PreviousId) writeField(out, previous, "msgid", *message.PreviousId);
  if (message.PreviousIdPlural) writeField(out, previous, "msgid_plural", *message.PreviousIdPlural);
  const std::string_view prefix = message.Obsolete ? "#~ " : "";
  if (message.Context) writeField(out, prefix, "msgctxt", *message.Context);
  writeField(out, prefix, "msgid", message.Id);
  if (message.IdPlural) {
    writeField(out, prefix, "msgid_plural", *message.IdPlural);
    writeField(out, prefix, "msgstr[0]", message.Translation);
    for (std::size_t i = 0; i < message.PluralTranslations.size(); ++i) {
      writeField(out, prefix, "msgstr[" + std::to_string(i + 1) + "]", message.PluralTranslations[i]);
    }
  } else {
    writeField(out, prefix, "msgstr", message.Translation);
  }
}

}  // namespace

bool Message::Translated() const {
  // all_of is true for an empty list, so an entry without plural forms depends on Translation
  // alone.
  return !Translation.empty() && std::all_of(PluralTranslations.begin(), PluralTranslations.end(),
                                             [](const std::string& text) { return !text.empty(); });
}

// The entry's empty Id and missing Context are what make it read back as the header.
Catalog Catalog::Create(std::string_view header) {
  Catalog catalog;
  catalog.header_.emplace();
  catalog.header_->Translation = header;
  return catalog;
}

Result<Catalog> Catalog::Parse(std::string_view text, std::string_view name, Keep keep) {
  auto parsed = Reader(text, name, keep).Run();
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  Catalog catalog;
  catalog.header_ = std::move(parsed->header);
  catalog.messages_ = std::move(parsed->messages);
  // A catalog without a header, a Content-Type or a charset in it is accepted as it is.
  if (auto contentType = HeaderField(catalog.Header(), "Content-Type")) {
    const auto at = contentType->find("charset=");
    if (at != std::string::npos) {
      const std::string_view charset = trimmed(std::string_view(*contentType).substr(at + 8));
      if (!isUtf8Charset(charset)) {
        return Fail(std::string(name) + ": charset " + std::string(charset) +
                    " is not UTF-8 (convert it with msgconv)");
      }
    }
  }
  return catalog;
}

Result<Catalog> Catalog::Read(const std::string& path, Keep keep) {
  auto bytes = files::ReadFile(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto catalog = Parse(*bytes, path, keep);
  // Errors of the reader start with the path and a colon; failures to open the file have returned
  // above. The charset refusal is our own rule, so gettext is not asked about it.
  if (!catalog && catalog.error().message.starts_with(path + ":") &&
      !catalog.error().message.starts_with(path + ": charset")) {
    // gettext's own words for what is wrong, where it has any.
    if (auto error = detail::GettextError(path)) return Fail(std::move(*error));
  }
  return catalog;
}

std::string Catalog::Header() const { return header_ ? header_->Translation : std::string(); }

// Name and value must hold no line break, since they become exactly one line of the header.
void Catalog::SetHeaderField(std::string_view name, std::string_view value) {
  if (!header_) header_.emplace();
  std::string& header = header_->Translation;
  const std::string line = std::string(name) + ": " + std::string(value) + "\n";
  std::size_t start = 0;
  while (start < header.size()) {
    std::size_t end = header.find('\n', start);
    end = end == std::string::npos ? header.size() : end + 1;
    const std::string_view current = std::string_view(header).substr(start, end - start);
    // The colon must follow the name at once, so that "Language" passes over "Language-Team: ...".
    // The size test keeps the index in range.
    if (current.size() > name.size() && current.starts_with(name) && current[name.size()] == ':') {
      // Replaces the line together with its line break, as the new line brings its own. The view
      // into the header may dangle from here on, so nothing reads it again.
      header.replace(start, end - start, line);
      header_->Fuzzy = false;
      return;
    }
    start = end;
  }
  // Without this, the new field would be glued to the end of an unfinished last line.
  if (!header.empty() && header.back() != '\n') header += '\n';
  header += line;
  header_->Fuzzy = false;
}

std::string Catalog::Write() const {
  std::string out;
  if (header_) writeMessage(out, *header_);
  for (const Message& message : messages_) {
    // Testing the output rather than the header keeps a catalog without a header from starting
    // with a blank line.
    if (!out.empty()) out += '\n';
    writeMessage(out, message);
  }
  return out;
}

// The first matching line wins. A field that is there but has no value gives an empty string, not
// none.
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

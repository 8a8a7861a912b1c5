// The HTML5 tokenizer (WHATWG HTML, "Tokenization"), driven by the tree
// builder. Input is UTF-8; the input-stream preprocessing applies (CR and
// CR LF become LF, invalid UTF-8 becomes U+FFFD).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::html {

enum class TokenType : std::uint8_t { Doctype, StartTag, EndTag, Comment, Character, EndOfFile };

struct LexAttribute {
  std::string name;  // lower case
  std::string value;
};

// One token. The lexer reuses its tokens (and their buffers) for every
// token it returns, so the reference from Next() is valid until the next
// call. Fields that do not belong to the token's type are unspecified.
struct HtmlToken {
  TokenType type = TokenType::EndOfFile;
  // Tag name (lower case) or doctype name.
  std::string name;
  // Character run (UTF-8) or comment text.
  std::string data;
  // Only the first attributeCount entries are valid; duplicates of an
  // earlier name in the same tag are already dropped.
  std::vector<LexAttribute> attributes;
  std::size_t attributeCount = 0;
  bool selfClosing = false;
  // Doctype fields.
  bool hasName = false;
  bool forceQuirks = false;
  bool hasPublicId = false;
  bool hasSystemId = false;
  std::string publicId;
  std::string systemId;

  std::span<const LexAttribute> Attributes() const { return {attributes.data(), attributeCount}; }
};

// Character tokens never mix U+0000 with other characters: a run is either
// all U+0000 (only the data state and CDATA sections pass it on, for the
// tree builder to drop or replace) or free of it, with whitespace and other
// characters together as they come, so prose is one token. The tree
// builder splits off leading whitespace itself where its insertion mode
// treats whitespace apart. Where one run ends and the next of the same kind
// begins is not significant.
enum class LexerState : std::uint8_t { Data, RcData, RawText, ScriptData, PlainText, CdataSection };

class Lexer {
 public:
  // The input must stay alive and unchanged while the lexer is used.
  explicit Lexer(std::string_view input);
  ~Lexer();
  Lexer(const Lexer&) = delete;
  Lexer& operator=(const Lexer&) = delete;

  // The next token; EndOfFile at the end, and again on every later call.
  const HtmlToken& Next();

  // Switches the tokenizer state (the tree builder does this after a
  // start tag of title, textarea, style, script, plaintext, ...).
  void SetState(LexerState state);
  // The name of the last start tag emitted, used for "appropriate end tag"
  // checks; normally tracked by the lexer itself, settable for tests.
  void SetLastStartTag(std::string_view name);
  // Whether "<![CDATA[" opens a CDATA section: true when the adjusted current
  // node is an element outside the HTML namespace.
  void SetAllowCdata(bool allow);

  // The lexer's state, defined in lexer-impl.h for this unit's own files
  // and tests.
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Length of the whitespace (tab, line feed, form feed, carriage return,
// space) at the start of `text`.
std::size_t LeadingWhitespace(std::string_view text);

// Decodes HTML character references in `text` as in HTML text content:
// named references of the HTML standard (legacy names also without the
// semicolon), decimal and hexadecimal references. Text that is no valid
// reference is kept. Used by the expression language's html_entity_decode.
std::string DecodeCharacterReferences(std::string_view text);

}  // namespace zarn::html

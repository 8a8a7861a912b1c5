/*
 * Defines the words of the expression language and cuts a scanned expression into segments.
 * initTokenizer() feeds the word table to a tokenizer, which must happen before a text is scanned
 * with it; ReadSegments() then walks the stream and sorts its tokens into runs between pipes. The
 * table's keys tie the two together: the tokenizer puts them on tokens and the reader compares
 * them.
 */
#include "libraries/utilities/data/parser.h"

#include <array>

namespace zarn::data {
namespace {

// Words in a row are parted by single spaces. The tokenizer tries longer words first, so their
// order does not matter: base64_encode wins over base64.
constexpr VocabularyEntry kVocabulary[] = {
    {PipeSymbol, "PipeSymbol", "|"},
    {PipeCmdDelimiter, "PipeCmdDelimiter", ":"},
    {PipeReflectionIsNil, "PipeReflectionIsNil", "isnull isnil"},
    {PipeCmdStatic, "PipeCmdStatic", "static"},
    {PipeCmdIndex, "PipeCmdIndex", "index dataset"},
    {PipeCmdPath, "PipeCmdPath", "path"},
    {PipeCmdToUpper, "PipeCmdToUpper", "toupper upper strtoupper"},
    {PipeCmdToLower, "PipeCmdToLower", "tolower lower strtolower"},
    {PipeCmdEmpty, "PipeCmdEmpty", "empty"},
    {PipeCmdEquals, "PipeCmdEquals", "eq equals equal ?"},
    {PipeCmdTrim, "PipeCmdTrim", "trim"},
    {PipeCmdRawUrlEncode, "PipeCmdRawUrlEncode", "rawurlencode rawurlencoded"},
    {PipeCmdNot, "PipeCmdNot", "not !"},
    {PipeCmdToInteger, "PipeCmdToInteger", "tointeger int toint"},
    {PipeCmdToString, "PipeCmdToString", "tostring str"},
    {PipeCmdToFloat, "PipeCmdToFloat", "tofloat float"},
    {PipeCmdToBoolean, "PipeCmdToBoolean", "toboolean tobool bool"},
    {PipeCmdToNumber, "PipeCmdToNumber", "tonumber number"},
    {PipeCmdToJSON, "PipeCmdToJSON", "tojson json encodejson jsonencode"},
    {PipeCmdFromJSON, "PipeCmdFromJSON", "fromjson decodejson jsondecode"},
    {PipeCmdUCFirst, "PipeCmdUCFirst", "ucfirst"},
    {PipeCmdUCWords, "PipeCmdUCWords", "ucwords"},
    {PipeCmdLength, "PipeCmdLength", "length len"},
    {PipeCmdBase64Encode, "PipeCmdBase64Encode", "base64encode base64_encode base64"},
    {PipeCmdBase64Decode, "PipeCmdBase64Decode", "base64decode base64_decode"},
    {PipeCmdHTMLSpecialChars, "PipeCmdHTMLSpecialChars", "htmlspecialchars html_special_chars"},
    {PipeCmdHTMLEntityEncode, "PipeCmdHTMLEntityEncode", "htmlentities html_entity_encode"},
    {PipeCmdHTMLEntityDecode, "PipeCmdHTMLEntityDecode", "html_entity_decode"},
    {PipeCmdPlaintext, "PipeCmdPlaintext", "plaintext text plain strip_tags"},
    {PipeCmdMD5, "PipeCmdMD5", "md5"},
    {PipeCmdSHA1, "PipeCmdSHA1", "sha1"},
    {PipeCmdSHA256, "PipeCmdSHA256", "sha256"},
    {PipeCmdSplit, "PipeCmdSplit", "split"},
    {PipeCmdReplace, "PipeCmdReplace", "replace"},
    {PipeCmdJoin, "PipeCmdJoin", "join"},
    {PipeCmdNop, "PipeCmdNop", "nop"},
    {PipeCmdStringPad, "PipeCmdStringPad", "strpad stringpad"},
    {PipeCmdStringRepeat, "PipeCmdStringRepeat", "strrepeat stringrepeat"},
    {PipeCmdReverse, "PipeCmdReverse", "reverse strrev"},
    {PipeCmdSubstring, "PipeCmdSubstring", "substr substring"},
    {PipeCmdWordwrap, "PipeCmdWordwrap", "wordwrap"},
    {PipeCmdPrefix, "PipeCmdPrefix", "prefix"},
    {PipeCmdSuffix, "PipeCmdSuffix", "suffix"},
    {PipeCmdUrlEncode, "PipeCmdUrlEncode", "urlencoded urlencode url_encode"},
    {PipeCmdUrlDecode, "PipeCmdUrlDecode", "urldecoded url_decode"},
    {PipeCmdChar, "PipeCmdChar", "char chr"},
    {PipeCmdFloor, "PipeCmdFloor", "floor rounddown"},
    {PipeCmdCeil, "PipeCmdCeil", "ceil roundup"},
    {PipeCmdRound, "PipeCmdRound", "round"},
    {PipeCmdAdd, "PipeCmdAdd", "add +"},
    {PipeCmdSubtract, "PipeCmdSubtract", "subtract sub -"},
    {PipeCmdMultiply, "PipeCmdMultiply", "multiply mul *"},
    {PipeCmdDivide, "PipeCmdDivide", "divide div /"},
    {PipeCmdModulo, "PipeCmdModulo", "modulo mod %"},
};

// Has to be at least the word count of the longest row, now 4 as in "eq equals equal ?"; the loop
// in initTokenizer stops there and would not register further words.
constexpr std::size_t kMaxWordsPerKey = 4;

}  // namespace

std::span<const VocabularyEntry> Vocabulary() { return kVocabulary; }

void initTokenizer(tokenizer::Tokenizer& t) {
  // Lets names outside the table, such as user_2, scan as one keyword.
  t.AllowKeywordUnderscore().AllowNumbersInKeyword();
  for (const VocabularyEntry& entry : kVocabulary) {
    std::array<std::string_view, kMaxWordsPerKey> words;
    std::size_t count = 0;
    std::string_view rest = entry.words;
    while (!rest.empty() && count < words.size()) {
      const std::size_t space = rest.find(' ');
      // When no space is left, find gives npos and substr takes the whole rest: "eq equals" yields
      // eq, then equals, and the loop ends.
      words[count++] = rest.substr(0, space);
      rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    // One call per key, since a later call for the same key would replace its list. The tokenizer
    // copies the words, so the local array may end here.
    t.DefineTokens(entry.key, std::span<const std::string_view>(words.data(), count));
  }
  t.DefineStringToken(PipeQuote, "\"", "\"").SetEscapeSymbol(BackSlash);
}

// Keeps pointers, not copies, so the stream must stay open while the result is used; it is left
// past its end. For name | replace:"a":"b" | upper the tokens are name, replace, "a", "b" and
// upper, and the ranges are {0, 1}, {1, 3} and {4, 1}.
void ReadSegments(tokenizer::Stream& stream, Segments& out) {
  out.tokens.clear();
  out.ranges.clear();
  std::size_t begin = 0;
  const auto close = [&out, &begin] {
    // Skips empty segments, as between two pipes in a row, so a stored range has a first token.
    // Ranges hold offsets because the token vector may move its elements while it grows.
    if (out.tokens.size() > begin) out.ranges.push_back({begin, out.tokens.size() - begin});
    begin = out.tokens.size();
  };
  while (stream.CurrentToken() != nullptr && stream.IsValid()) {
    const tokenizer::Token* token = stream.CurrentToken();
    stream.GoNext();
    // A pipe inside a quoted string is part of a string token and does not split.
    if (token->Key() == PipeSymbol) {
      close();
    } else if (token->Key() != PipeCmdDelimiter) {
      out.tokens.push_back(token);
    }
  }
  // The last segment has no pipe after it to close it.
  close();
}

}  // namespace zarn::data

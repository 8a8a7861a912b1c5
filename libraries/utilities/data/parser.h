// The vocabulary of the pipe-expression language and the reading of an
// expression into segments.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "libraries/tokenizer/stream.h"
#include "libraries/tokenizer/tokenizer.h"

namespace zarn::data {

using tokenizer::TokenKey;

// The token keys of the language.
inline constexpr TokenKey PipeSymbol = 1;
inline constexpr TokenKey PipeCmdDelimiter = 2;
inline constexpr TokenKey PipeQuote = 3;
inline constexpr TokenKey PipeReflectionIsNil = 4;
inline constexpr TokenKey PipeCmdStatic = 5;
inline constexpr TokenKey PipeCmdIndex = 6;
inline constexpr TokenKey PipeCmdPath = 7;
inline constexpr TokenKey PipeCmdToUpper = 8;
inline constexpr TokenKey PipeCmdToLower = 9;
inline constexpr TokenKey PipeCmdEmpty = 10;
inline constexpr TokenKey PipeCmdEquals = 11;
inline constexpr TokenKey PipeCmdTrim = 12;
inline constexpr TokenKey PipeCmdRawUrlEncode = 13;
inline constexpr TokenKey PipeCmdNot = 14;
inline constexpr TokenKey PipeCmdToInteger = 15;
inline constexpr TokenKey PipeCmdToString = 16;
inline constexpr TokenKey PipeCmdToFloat = 17;
inline constexpr TokenKey PipeCmdToBoolean = 18;
inline constexpr TokenKey PipeCmdToNumber = 19;
inline constexpr TokenKey PipeCmdToJSON = 20;
inline constexpr TokenKey PipeCmdFromJSON = 21;
inline constexpr TokenKey PipeCmdUCFirst = 22;
inline constexpr TokenKey PipeCmdUCWords = 23;
inline constexpr TokenKey PipeCmdLength = 24;
inline constexpr TokenKey PipeCmdBase64Encode = 25;
inline constexpr TokenKey PipeCmdBase64Decode = 26;
inline constexpr TokenKey PipeCmdHTMLSpecialChars = 27;
inline constexpr TokenKey PipeCmdHTMLEntityEncode = 28;
inline constexpr TokenKey PipeCmdHTMLEntityDecode = 29;
inline constexpr TokenKey PipeCmdPlaintext = 30;
inline constexpr TokenKey PipeCmdMD5 = 31;
inline constexpr TokenKey PipeCmdSHA1 = 32;
inline constexpr TokenKey PipeCmdSHA256 = 33;
inline constexpr TokenKey PipeCmdSplit = 34;
inline constexpr TokenKey PipeCmdReplace = 35;
inline constexpr TokenKey PipeCmdJoin = 36;
inline constexpr TokenKey PipeCmdNop = 37;
inline constexpr TokenKey PipeCmdStringPad = 38;
inline constexpr TokenKey PipeCmdStringRepeat = 39;
inline constexpr TokenKey PipeCmdReverse = 40;
inline constexpr TokenKey PipeCmdSubstring = 41;
inline constexpr TokenKey PipeCmdWordwrap = 42;
inline constexpr TokenKey PipeCmdPrefix = 43;
inline constexpr TokenKey PipeCmdSuffix = 44;
inline constexpr TokenKey PipeCmdUrlEncode = 45;
inline constexpr TokenKey PipeCmdUrlDecode = 46;
inline constexpr TokenKey PipeCmdChar = 47;
inline constexpr TokenKey PipeCmdFloor = 48;
inline constexpr TokenKey PipeCmdCeil = 49;
inline constexpr TokenKey PipeCmdRound = 50;
inline constexpr TokenKey PipeCmdAdd = 51;
inline constexpr TokenKey PipeCmdSubtract = 52;
inline constexpr TokenKey PipeCmdMultiply = 53;
inline constexpr TokenKey PipeCmdDivide = 54;
inline constexpr TokenKey PipeCmdModulo = 55;

// The escape byte of quoted arguments.
inline constexpr char BackSlash = '\\';

// One row of the vocabulary: a key, its constant's name and its words,
// separated by single spaces.
struct VocabularyEntry {
  TokenKey key;
  std::string_view name;
  std::string_view words;
};

// Every defined text of the language, one row per key (the string kind
// PipeQuote is declared apart).
std::span<const VocabularyEntry> Vocabulary();

// Configures `t` for the language: keyword underscores, digits in keywords,
// the default whitespace, every word of the vocabulary and the quote kind.
void initTokenizer(tokenizer::Tokenizer& t);

// The tokens of one expression, cut at "|" with ":" dropped: `tokens` holds
// every other token in input order and each segment is a non-empty run of
// it. The buffers are the caller's, kept between evaluations.
struct Segments {
  struct Range {
    std::size_t begin;
    std::size_t size;
  };
  std::vector<const tokenizer::Token*> tokens;
  std::vector<Range> ranges;
};

// Walks `stream` from its first token to its end into `out` (cleared first).
void ReadSegments(tokenizer::Stream& stream, Segments& out);

}  // namespace zarn::data

// Test support: pieces of text that stress every choice of a YAML writer
// and reader (quotes, colons, hashes, blanks at either end, line breaks,
// control and Unicode characters, words and numbers that read as other
// types), and random texts joined from them.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace zarn::yaml {

inline constexpr std::string_view kAwkwardPieces[] = {
    "a",
    "Z",
    " ",
    "  ",
    "\t",
    "\n",
    ":",
    ": ",
    "#",
    " #",
    "-",
    "- ",
    "?",
    "'",
    "\"",
    "\\",
    "[",
    "{",
    ",",
    "|",
    ">",
    "*",
    "&",
    "!",
    "%",
    "@",
    "`",
    "0",
    "12",
    ".",
    "e3",
    "0x",
    "true",
    "yes",
    "~",
    "null",
    "\r",
    "\x01",
    "\xC3\xA9",
    "\xE2\x80\xA8",
    "\xEF\xBB\xBF",
    "\xC2\x85",
    "...",
    "---",
    "\n\n",
    "  \n",
    "word",
    "Zürich",
    "]",
    "}",
    "-7",
    "3.5",
    "1e3",
    "0x1F",
    ".inf",
    "\x7F",
    "\xF0\x9F\x98\x80",
    "日本",
    "\n  x",
    "2024-05-31",
    "12:30",
    "42",
    "No",
    "off",
    "y",
    "a\tb",
    "<p class=\"x\">",
    "&amp;",
};

// Up to `most` pieces, each picked at random.
inline std::string AwkwardText(std::mt19937& random, unsigned most = 4) {
  std::string out;
  for (auto count = static_cast<unsigned>(random() % (most + 1)); count > 0; --count) {
    out += kAwkwardPieces[random() % std::size(kAwkwardPieces)];
  }
  return out;
}

}  // namespace zarn::yaml

/*
 * Compares the Base64 and URL codecs and the digests with fixed expected values, the codecs mostly
 * through tables that a loop walks. Decoders return a Result, which one helper folds into a single
 * string, so a row can expect either decoded text or an exact error message. Encoding tables are
 * also decoded back to their input. The input or encoded text is streamed into the failure report
 * to show which row broke.
 */
#include <gtest/gtest.h>

#include <string>

#include "libraries/utilities/text/text.h"

namespace zarn::text {
namespace {

// The decoded text, or "error: " and the message.
std::string describe(const Result<std::string>& result) {
  return result ? *result : "error: " + result.error().message;
}

TEST(Base64, EncodesTheStandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFF\xFE\x00", 3), "//4A"},
  };
  // The last row brings in bytes above 0x7F, a NUL and the '/' of the alphabet.
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(Base64Encode(plain), encoded) << plain;
    EXPECT_EQ(describe(Base64Decode(encoded)), plain) << encoded;
  }
}

TEST(Base64, RoundTripsEveryByteValueAtEveryRemainder) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // Lengths 250 to 256 leave remainders 1, 2 and 0 in turn. Cutting at the front also shifts what
  // stays: byte 255 sits at offset length - 1, so it lands in each of the three places of a group.
  for (std::size_t length = 250; length <= bytes.size(); ++length) {
    const std::string plain = bytes.substr(bytes.size() - length);
    EXPECT_EQ(describe(Base64Decode(Base64Encode(plain))), plain) << length;
  }
}

TEST(Base64, DecodingSkipsLineBreaksAndNamesTheFirstBadByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"Zm9v\r\nYmFy\n", "foobar"},
      {"Zm\n9v", "foo"},
      {"Zg=\n=", "f"},
      {"Zm9v YmFy", "error: invalid base64 data at input byte 4"},
      {"Zm9v*mFy", "error: invalid base64 data at input byte 4"},
      {"Zm9vYg", "error: invalid base64 data at input byte 6"},  // padding missing
      {"Zm9vY", "error: invalid base64 data at input byte 5"},
      {"Zg=", "error: invalid base64 data at input byte 3"},
      {"=Zm9", "error: invalid base64 data at input byte 0"},
      {"Z===", "error: invalid base64 data at input byte 1"},
      {"Zg=a", "error: invalid base64 data at input byte 3"},      // data after padding
      {"Zg==Zm9v", "error: invalid base64 data at input byte 4"},  // padding before the end
      {"Zm8=\r\n=", "error: invalid base64 data at input byte 6"},
      {"Zm-_", "error: invalid base64 data at input byte 2"},  // URL alphabet
  };
  // Skipped line breaks still count in the reported position: the second "=" of "Zm8=\r\n=" is at
  // byte 6. For data that ends too early the position equals the input's length.
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(describe(Base64Decode(input)), expected) << input;
  }
}

TEST(Url, EncodesFormAndRawStyle) {
  struct Case {
    std::string input;
    std::string form;
    std::string raw;
  };
  const Case cases[] = {
      {"a b+c", "a+b%2Bc", "a%20b%2Bc"},
      {"AZaz09-_.~", "AZaz09-_.~", "AZaz09-_.~"},
      {"a/b?c=d&e", "a%2Fb%3Fc%3Dd%26e", "a%2Fb%3Fc%3Dd%26e"},
      {"\xC3\xA9\n%", "%C3%A9%0A%25", "%C3%A9%0A%25"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlEncode(c.input), c.form) << c.input;
    EXPECT_EQ(RawUrlEncode(c.input), c.raw) << c.input;
    // One decoder serves both styles, because a literal plus is encoded as %2B and a bare "+" can
    // therefore stand for a space.
    EXPECT_EQ(describe(UrlDecode(c.form)), c.input) << c.form;
    EXPECT_EQ(describe(UrlDecode(c.raw)), c.input) << c.raw;
  }
}

TEST(Url, DecodingAcceptsEitherCaseAndNamesABadEscape) {
  const std::pair<std::string, std::string> cases[] = {
      {"a+b%2Bc", "a b+c"},
      {"%c3%A9", "\xC3\xA9"},
      {"%00x", std::string("\0x", 2)},
      {"100%", "error: invalid URL escape %"},
      {"%zz", "error: invalid URL escape %zz"},
      {"a%2", "error: invalid URL escape %2"},
      {"%2g%41", "error: invalid URL escape %2g"},
  };
  // The row with %00 gives its expected string an explicit length, since a C string would end at
  // the NUL. In "%2g%41" the first bad escape ends decoding, so the valid one after it does not
  // appear.
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(describe(UrlDecode(input)), expected) << input;
  }
}

TEST(Digest, KnownVectors) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Bytes, not characters: a text with a NUL and a non-ASCII letter.
  EXPECT_EQ(Md5Hex(std::string("\0\xC3\xA9", 3)).size(), 32u);
  // The two inputs differ in the leading NUL alone, so equal digests would mean that it was
  // skipped.
  EXPECT_NE(Md5Hex(std::string("\0\xC3\xA9", 3)), Md5Hex("\xC3\xA9"));
}

TEST(Digest, Fnv1a32KnownVectors) {
  // Empty input takes no step, so this is the starting basis itself.
  EXPECT_EQ(Fnv1a32(""), 2166136261u);
  EXPECT_EQ(Fnv1a32("a"), 0xE40C292Cu);
  EXPECT_EQ(Fnv1a32("foobar"), 0xBF9CF968u);
}

}  // namespace
}  // namespace zarn::text

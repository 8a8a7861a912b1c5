// Digests through libcrypto's EVP interface, and FNV-1a.
#include <openssl/evp.h>

#include "libraries/utilities/text/text.h"

namespace zarn::text {
namespace {

// Lower-case hexadecimal digest of `bytes`; empty if libcrypto fails, which
// it does not for these built-in algorithms.
std::string digestHex(const EVP_MD* algorithm, std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (algorithm == nullptr ||
      EVP_Digest(bytes.data(), bytes.size(), digest, &length, algorithm, nullptr) != 1) {
    return {};
  }
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string out;
  out.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

}  // namespace

std::string Md5Hex(std::string_view bytes) { return digestHex(EVP_md5(), bytes); }

std::string Sha1Hex(std::string_view bytes) { return digestHex(EVP_sha1(), bytes); }

std::string Sha256Hex(std::string_view bytes) { return digestHex(EVP_sha256(), bytes); }

std::uint32_t Fnv1a32(std::string_view bytes) {
  std::uint32_t hash = kFnv1a32Basis;
  for (const char c : bytes) hash = Fnv1a32Step(hash, c);
  return hash;
}

}  // namespace zarn::text

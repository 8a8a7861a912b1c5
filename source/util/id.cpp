#include "source/util/id.h"

#include "libraries/utilities/text/text.h"

namespace zarn::util {
namespace {

constexpr std::size_t kMaxKeyLength = 20;
constexpr std::size_t kMinKeyLength = 2;

// The whole program runs on one thread, so a plain counter serves.
std::int64_t internalIDCounter = 999;

bool isAsciiLower(char32_t c) { return c >= 'a' && c <= 'z'; }
bool isAsciiUpper(char32_t c) { return c >= 'A' && c <= 'Z'; }
bool isKeyCharacter(char32_t c) { return isAsciiLower(c) || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

std::string NewInternalId() { return "id" + std::to_string(++internalIDCounter); }

void ResetInternalIdCounterForTesting(std::int64_t value) { internalIDCounter = value; }

std::string GetOrCreateReference(html::HtmlNode& element, std::string_view text) {
  if (const html::Attribute* reference = element.FindAttribute(kReferenceAttribute);
      reference != nullptr && !reference->value.empty()) {
    return std::string(reference->value);
  }
  auto key = BuildTextKey(text);
  std::string reference = key ? std::move(*key) : NewInternalId();
  element.AppendAttribute(kReferenceAttribute, reference);
  return reference;
}

Result<std::string> BuildTextKey(std::string_view text) {
  // One pass over the trimmed text's characters: a camel-case boundary (an
  // ASCII lower-case letter followed by an upper-case one) counts as a
  // separator, each character is lower-cased, and every run of separators
  // (anything but a-z, 0-9 and "_" after lower-casing) becomes one hyphen.
  // Hyphens are only written between key characters, so none lead or trail.
  const std::string_view trimmed = text::TrimWhiteSpace(text);
  std::string key;
  key.reserve(trimmed.size());
  bool separated = false;
  char32_t previous = 0;
  std::size_t position = 0;
  while (position < trimmed.size()) {
    const char32_t original = text::DecodeUtf8(trimmed, position);
    if (isAsciiLower(previous) && isAsciiUpper(original)) separated = true;
    previous = original;
    const char32_t lower = text::ToLower(original);
    if (!isKeyCharacter(lower)) {
      separated = true;
      continue;
    }
    if (separated && !key.empty()) key += '-';
    separated = false;
    key += static_cast<char>(lower);
  }
  if (key.size() > kMaxKeyLength) {
    const std::string hash = hashString(key);
    key.resize(kMaxKeyLength);
    key += '-';
    key += hash;
  }
  if (key.size() < kMinKeyLength) key.clear();
  return key;
}

std::string hashString(std::string_view text) { return std::to_string(text::Fnv1a32(text)); }

}  // namespace zarn::util

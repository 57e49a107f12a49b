/*
 * Strips Unicode white space from both ends of an API key and accepts the rest only if it has the
 * required form. validate_api_key trims first and runs its tests on the trimmed view, so
 * surrounding blanks never count towards the length, and it returns an owned copy. Trimming
 * decodes UTF-8 one code point at a time, from the front and then from the back. Each rejection
 * carries the same message, so a caller can't tell which test failed.
 */
#include "claude/api_key_rule.h"

#include <cstdint>
#include <optional>

#include "support/build_settings.h"

namespace lumivane {

namespace {

// The zero-width space U+200B is not in the set, so it stays in the text and later fails the key's
// character test.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// The code point starting at `at`, or nullopt for a malformed sequence (which
// then counts as not white space).
std::optional<Decoded> decode_at(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return Decoded{lead, 1};
  // The lead byte sets the length. A continuation byte (0x80 to 0xBF) can't start a character and
  // gives 0.
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return std::nullopt;
  // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
  // For E3 80 80 the value starts as 3 and grows to 0xC0, then to 0x3000, the ideographic space.
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  return Decoded{value, length};
}

bool is_key_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    auto decoded = decode_at(text, 0);
    if (!decoded || !is_white_space(decoded->code_point)) break;
    text.remove_prefix(decoded->length);
  }
  while (!text.empty()) {
    // Step back over continuation bytes to the last character's start.
    std::size_t start = text.size() - 1;
    // Goes back three bytes at most, as a UTF-8 character has no more than four.
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    auto decoded = decode_at(text, start);
    // The decoded character must end exactly at the end of the text. In the bytes 20 80 the space
    // is one byte long and the stray 80 follows it, so nothing is cut.
    if (!decoded || start + decoded->length != text.size() || !is_white_space(decoded->code_point)) break;
    text.remove_suffix(decoded->length);
  }
  return text;
}

Result<std::string> validate_api_key(std::string_view text) {
  std::string_view key = trim_unicode_white_space(text);
  constexpr std::string_view kPrefix = "sk-";
  constexpr std::string_view kPlaceholder = LUMIVANE_PLACEHOLDER_API_KEY;
  static_assert(kPlaceholder.size() == 15, "the placeholder key is 15 bytes");
  if (!key.starts_with(kPrefix)) return fail(std::string(kInvalidApiKeyMessage));
  // The bounds include the prefix, which leaves 12 to 512 characters after "sk-".
  if (key.size() < 15 || key.size() > 515) return fail(std::string(kInvalidApiKeyMessage));
  for (char c : key.substr(kPrefix.size())) {
    if (!is_key_byte(c)) return fail(std::string(kInvalidApiKeyMessage));
  }
  // At 15 bytes the placeholder just meets the minimum length, so the length test alone would not
  // stop it.
  if (key == kPlaceholder) return fail(std::string(kInvalidApiKeyMessage));
  return std::string(key);
}

}  // namespace lumivane

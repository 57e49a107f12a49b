/*
 * Stamps the version and variant bits into 16 random bytes before formatting them, and checks text
 * by position alone.
 */
#include "support/uuid.h"

#include <array>

#include "support/sha256.h"
#include "support/system_random.h"

namespace lumivane {

std::string new_uuid_v4() {
  std::array<unsigned char, 16> bytes{};
  fill_system_random(bytes);
  // Byte 6 supplies hex digits 12 and 13, byte 8 digits 16 and 17: 0xAB in byte 6 becomes 0x4B,
  // and 0xFF in byte 8 becomes 0xBF.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  std::string hex = to_lower_hex(bytes);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

bool is_canonical_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

bool is_lowercase_uuid_v4(std::string_view text) {
  if (!is_canonical_uuid(text)) return false;
  // The 36-character check above must come first, or indexes 14 and 19 could lie past the end.
  char variant = text[19];
  return text[14] == '4' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

}  // namespace lumivane

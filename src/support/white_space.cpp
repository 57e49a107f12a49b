#include "support/white_space.h"

#include <cstddef>

namespace lumivane {
namespace {

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

// Decodes the well-formed sequence at `i` (2 or 3 bytes suffice for every
// white space character); anything else counts as not white space.
std::size_t unicode_white_space_length_at(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  if (b(i) < 0x80) return is_white_space(b(i)) ? 1 : 0;
  if ((b(i) & 0xE0) == 0xC0 && i + 1 < s.size() && (b(i + 1) & 0xC0) == 0x80) {
    char32_t c = ((b(i) & 0x1F) << 6) | (b(i + 1) & 0x3F);
    return c >= 0x80 && is_white_space(c) ? 2 : 0;
  }
  if ((b(i) & 0xF0) == 0xE0 && i + 2 < s.size() && (b(i + 1) & 0xC0) == 0x80 && (b(i + 2) & 0xC0) == 0x80) {
    char32_t c = ((b(i) & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    return c >= 0x800 && is_white_space(c) ? 3 : 0;
  }
  return 0;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    std::size_t n = unicode_white_space_length_at(text, 0);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // White space ends in a byte below 0x80 or is 2 or 3 bytes long.
    std::size_t n = 0;
    for (std::size_t len = 1; len <= 3 && len <= text.size() && n == 0; ++len) {
      if (unicode_white_space_length_at(text, text.size() - len) == len) n = len;
    }
    if (n == 0) break;
    text.remove_suffix(n);
  }
  return text;
}

}  // namespace lumivane

#include "support/utf8.h"

#include <glib.h>

#include <cstdint>
#include <cstring>

namespace lumivane {

bool is_utf8(std::string_view text) {
  // Configuration files are mostly ASCII: skip eight ASCII bytes without a
  // NUL at a time, then let GLib judge the rest from a character boundary.
  std::size_t at = 0;
  while (text.size() - at >= 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, text.data() + at, 8);
    const std::uint64_t high = 0x8080808080808080ull;
    const std::uint64_t has_nul = (chunk - 0x0101010101010101ull) & ~chunk & high;
    if ((chunk & high) != 0 || has_nul != 0) break;
    at += 8;
  }
  return g_utf8_validate(text.data() + at, static_cast<gssize>(text.size() - at), nullptr);
}

}  // namespace lumivane

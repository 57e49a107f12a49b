#include "support/utf8.h"

#include <glib.h>

#include <cstdint>

#include "support/word_scan.h"

namespace lumivane {

bool is_utf8(std::string_view text) {
  // Configuration files are mostly ASCII: skip eight ASCII bytes without a
  // NUL at a time, then let GLib judge the rest from a character boundary.
  std::size_t at = 0;
  while (text.size() - at >= 8) {
    const std::uint64_t chunk = load_word(text.data() + at);
    if (has_high_byte(chunk) || has_zero_byte(chunk)) break;
    at += 8;
  }
  return g_utf8_validate(text.data() + at, static_cast<gssize>(text.size() - at), nullptr);
}

}  // namespace lumivane

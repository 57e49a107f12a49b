#include "support/utf8.h"

#include <glib.h>

namespace lumivane {

bool is_utf8(std::string_view text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace lumivane

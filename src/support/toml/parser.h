// Builds the index of a UTF-8 text; false when the text is not TOML 1.0.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/toml/index.h"

namespace lumivane::toml::detail {

bool parse_index(std::string_view text, Index& index);

// A UTF-8 byte order mark at the start is read over and kept: its length (3)
// or 0. Every line of the document begins after it.
inline std::size_t bom_length(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
}

}  // namespace lumivane::toml::detail

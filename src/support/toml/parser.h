// Builds the index of a UTF-8 text; false when the text is not TOML 1.0.
#pragma once

#include <string_view>

#include "support/toml/index.h"

namespace lumivane::toml::detail {

bool parse_index(std::string_view text, Index& index);

}  // namespace lumivane::toml::detail

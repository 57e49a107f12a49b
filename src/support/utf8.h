// Whether bytes are well-formed UTF-8, the one check used before text from
// disk (names, paths, file contents) is answered or parsed as text.
#pragma once

#include <string_view>

namespace lumivane {

// Well-formed UTF-8 without NUL bytes.
bool is_utf8(std::string_view text);

}  // namespace lumivane

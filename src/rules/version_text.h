// The rule for runtime, client and template version texts.
#pragma once

#include <string_view>

namespace lumivane {

// At most 100 bytes, a semantic version (MAJOR.MINOR.PATCH with optional
// pre-release and build parts, no "v", no white space) already written in its
// one canonical form: no leading zeros, numbers within 64 bits.
bool is_valid_version_text(std::string_view text);

}  // namespace lumivane

// The platform text answers carry ("windows" on Windows).
#pragma once

#include <string_view>

namespace lumivane {

inline constexpr std::string_view kPlatformName = "linux";

}  // namespace lumivane

// The one message every failed file access shares; it never names the path
// or the system's error.
#pragma once

#include <string_view>

namespace lumivane {

inline constexpr std::string_view kFileAccessMessage = "无法读写文件，请检查目录和权限。";

}  // namespace lumivane

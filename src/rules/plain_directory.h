// ensure_plain_directory: creates a folder the program owns (with every
// missing ancestor, new ones 0700) and refuses a symbolic link in its place.
#pragma once

#include <filesystem>
#include <string_view>

#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kNotPlainDirectoryMessage = "数据目录必须是普通目录。";

// Success: the folder exists and is a real directory (an existing one is left
// unchanged). A creation or metadata failure, also a file standing where a
// folder must be, gives "无法读写文件，请检查目录和权限。"; the path itself
// being a symbolic link (also to a folder) gives "数据目录必须是普通目录。".
Status ensure_plain_directory(const std::filesystem::path& path);

}  // namespace lumivane

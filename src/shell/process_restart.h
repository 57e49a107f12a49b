// Where the running program is installed, and starting it anew in place.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/result.h"

namespace lumivane::shell {

// The executable's path, read at start: once an update has been renamed over
// it, /proc/self/exe names the deleted old file.
Result<std::filesystem::path> installed_executable();

// Replaces this process by the program at `path` with `argv`; returns only on failure.
Status exec_program(const std::filesystem::path& path, const std::vector<std::string>& argv);

}  // namespace lumivane::shell

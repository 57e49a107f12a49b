// Programs under the Windows system folder (`SystemRoot`). On a machine
// without one nothing is found, and the callers take their fallback road.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/env.h"

namespace lumivane {

inline constexpr std::string_view kWindowsPowerShellPath = "System32/WindowsPowerShell/v1.0/powershell.exe";

// `SystemRoot` joined with `relative` (written with "/"); none when the
// variable is unset, empty or not an absolute path (a relative one would
// make the program depend on the current folder).
std::optional<std::filesystem::path> resolve_system_path(const Environment& env, std::string_view relative);

}  // namespace lumivane

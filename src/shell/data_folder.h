// The program's data folder (local application data joined with "Lumivane").
#pragma once

#include <filesystem>

#include "support/result.h"

namespace lumivane::shell {

// LOCALAPPDATA when set and absolute, else XDG_DATA_HOME when absolute, else
// ~/.local/share; then "Lumivane".
Result<std::filesystem::path> program_data_folder();

}  // namespace lumivane::shell

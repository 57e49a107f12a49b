// The program's data folder: local application data joined with "Lumivane",
// the folder set-up creates.
#pragma once

#include <filesystem>

#include "support/result.h"

namespace lumivane::shell {

Result<std::filesystem::path> program_data_folder();

}  // namespace lumivane::shell

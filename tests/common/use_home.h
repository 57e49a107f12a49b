// Points HOME and XDG_DATA_HOME (where the Trash lives) at a test's folder.
#pragma once

#include <stdlib.h>

#include <filesystem>

namespace lumivane::testing {

// The program reads both at each use, so a test may call this again with
// another folder in the same process.
inline void use_home(const std::filesystem::path& home) {
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
}

}  // namespace lumivane::testing

// Points HOME and XDG_DATA_HOME (where the Trash lives) at a test's folder.
#pragma once

#include <stdlib.h>

#include <filesystem>

namespace lumivane::testing {

// GLib reads HOME and XDG_DATA_HOME once per process; ctest runs each test in
// a process of its own, so call this before the first GLib call.
inline void use_home(const std::filesystem::path& home) {
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
}

}  // namespace lumivane::testing

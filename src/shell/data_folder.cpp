#include "shell/data_folder.h"

#include <cstdlib>

namespace lumivane::shell {

namespace {

const char* absolute_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

}  // namespace

Result<std::filesystem::path> program_data_folder() {
  std::filesystem::path base;
  if (const char* local = absolute_env("LOCALAPPDATA")) {
    base = local;
  } else if (const char* xdg = absolute_env("XDG_DATA_HOME")) {
    base = xdg;
  } else if (const char* home = absolute_env("HOME")) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return fail("无法定位应用数据目录。");
  }
  return base / "Lumivane";
}

}  // namespace lumivane::shell

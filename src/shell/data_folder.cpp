/*
 * Resolves the data folder from the current environment at each call; it only builds the path.
 */
#include "shell/data_folder.h"

#include "platform/env.h"
#include "platform/known_folders.h"

namespace lumivane::shell {

Result<std::filesystem::path> program_data_folder() {
  auto local = local_app_data_folder(Environment::current());
  if (!local) return fail("无法定位应用数据目录。");
  return *local / "Lumivane";
}

}  // namespace lumivane::shell

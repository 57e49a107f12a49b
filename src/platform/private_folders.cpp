/*
 * Climbs from the wanted folder to the nearest one that exists, collecting what is absent, then
 * creates the collected folders from the top down so that each mkdir finds its parent.
 */
#include "platform/private_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/file_modes.h"
#include "platform/paths.h"

namespace lumivane {

namespace {

bool is_directory_following_links(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

bool make_private_folders(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> to_create;
  std::filesystem::path current = path;
  while (!current.empty() && !is_directory_following_links(current)) {
    to_create.push_back(current);
    std::filesystem::path parent = parent_folder(current);
    if (parent == current) break;
    current = parent;
  }
  for (auto it = to_create.rbegin(); it != to_create.rend(); ++it) {
    if (::mkdir(it->c_str(), kPrivateDirectoryMode) != 0) {
      // Another process may have made the folder since the check above, so EEXIST is accepted when
      // a directory is there. A plain file in its place gives false.
      if (errno != EEXIST || !is_directory_following_links(*it)) return false;
    }
  }
  return true;
}

}  // namespace lumivane

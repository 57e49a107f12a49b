#include "rules/plain_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_access.h"
#include "platform/file_modes.h"
#include "platform/paths.h"

namespace lumivane {

namespace {

bool is_directory_following_links(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// mkdir -p with 0700 for each folder made; existing folders (also reached
// through a link on the way) are fine.
bool make_directories(const std::filesystem::path& path) {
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
      if (errno != EEXIST || !is_directory_following_links(*it)) return false;
    }
  }
  return true;
}

}  // namespace

Status ensure_plain_directory(const std::filesystem::path& path) {
  if (path.empty() || !make_directories(path)) return fail(std::string(kFileAccessMessage));
  struct stat status {};
  if (::lstat(without_trailing_separators(path).c_str(), &status) != 0) return fail(std::string(kFileAccessMessage));
  if (S_ISLNK(status.st_mode) || !S_ISDIR(status.st_mode)) {
    return fail(std::string(kNotPlainDirectoryMessage));
  }
  return {};
}

}  // namespace lumivane

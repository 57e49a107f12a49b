/*
 * Creates the folder first, then inspects what stands at the path.
 */
#include "rules/plain_directory.h"

#include <sys/stat.h>

#include <string>

#include "platform/file_access.h"
#include "platform/paths.h"
#include "platform/private_folders.h"

namespace lumivane {

Status ensure_plain_directory(const std::filesystem::path& path) {
  if (path.empty() || !make_private_folders(path)) return fail(std::string(kFileAccessMessage));
  struct stat status {};
  // lstat reports on a link itself, but a trailing separator would make it follow the link, so
  // separators are removed first.
  if (::lstat(without_trailing_separators(path).c_str(), &status) != 0) return fail(std::string(kFileAccessMessage));
  if (S_ISLNK(status.st_mode) || !S_ISDIR(status.st_mode)) {
    return fail(std::string(kNotPlainDirectoryMessage));
  }
  return {};
}

}  // namespace lumivane

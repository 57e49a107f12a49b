/*
 * Classifies a path by a single lstat, so the answer describes the entry at that moment and may be
 * outdated once used.
 */
#include "platform/links.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/file_access.h"

namespace lumivane {

Result<EntryKind> entry_kind(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    // ENOTDIR means a parent in the path is not a folder, so nothing can exist below it.
    if (errno == ENOENT || errno == ENOTDIR) return EntryKind::missing;
    return fail(std::string(kFileAccessMessage));
  }
  if (S_ISLNK(status.st_mode)) return EntryKind::symlink;
  if (S_ISDIR(status.st_mode)) return EntryKind::directory;
  if (S_ISREG(status.st_mode)) return EntryKind::regular;
  return EntryKind::other;
}

bool is_symbolic_link(const std::filesystem::path& path) {
  struct stat status {};
  // A failed lstat also gives false; use entry_kind() where an error must be told from "not a
  // link".
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace lumivane

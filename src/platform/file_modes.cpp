/*
 * Reads a path's permission bits with lstat, so a symbolic link reports its own.
 */
#include "platform/file_modes.h"

namespace lumivane {

std::optional<mode_t> existing_mode(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return permission_bits(status);
}

}  // namespace lumivane

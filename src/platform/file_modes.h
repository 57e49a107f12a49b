// Permission bits of what the program creates: files that may hold a key are
// 0600, the program's own folders 0700. An atomic replace gives the new file
// the replaced file's bits (see store/file_store.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>


namespace lumivane {

inline constexpr mode_t kPrivateFileMode = 0600;
inline constexpr mode_t kPrivateDirectoryMode = 0700;

// Permission bits (with set-id and sticky bits) of a stat result.
inline mode_t permission_bits(const struct stat& status) { return status.st_mode & 07777; }

}  // namespace lumivane

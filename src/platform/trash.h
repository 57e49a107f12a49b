// The recycle bin: moves a file or folder to the user's freedesktop Trash
// through GIO (g_file_trash), where it can be restored from a file manager.
#pragma once

#include <filesystem>

#include "support/result.h"

namespace lumivane {

// A symbolic link is trashed itself, never its target. Any failure (no
// Trash can be made, the path is missing) gives the shared file-access
// message; callers that own a more specific text use theirs.
Status move_to_trash(const std::filesystem::path& path);

}  // namespace lumivane

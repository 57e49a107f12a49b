// The recycle bin: moves a file or folder to the user's freedesktop Trash
// ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash), where it can be
// restored from a file manager. The Trash is found from the environment at
// each call, as every other folder of the program is (GLib's own lookup is
// fixed at the first call of the process). An item on another file system
// than that Trash goes through GIO, which uses that file system's own Trash.
#pragma once

#include <filesystem>

#include "support/result.h"

namespace lumivane {

// A symbolic link is trashed itself, never its target. Any failure (no
// Trash can be made, the path is missing) gives the shared file-access
// message and leaves the item where it was; callers that own a more specific
// text use theirs.
Status move_to_trash(const std::filesystem::path& path);

}  // namespace lumivane

// What a path itself is, examined without following a link. Symbolic links
// stand for the links and junctions the program refuses to work through.
#pragma once

#include <filesystem>

#include "support/result.h"

namespace lumivane {

enum class EntryKind { missing, regular, directory, symlink, other };

// lstat of the path: "missing" when it (or a folder on its path) does not
// exist; any other failure gives the shared file-access message.
Result<EntryKind> entry_kind(const std::filesystem::path& path);

// True only when the path itself is a symbolic link (dangling ones too).
bool is_symbolic_link(const std::filesystem::path& path);

}  // namespace lumivane

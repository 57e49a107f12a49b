// Backup folders that a crash cut short. A store writes a backup's folder
// first, then the copy of the file, and its record last, so a folder without
// its record is a backup that never completed: it never loads, so no listing
// or pruning sees it, and it may hold a temporary copy of a file with a key.
// Each store's pruning sweeps its own.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "platform/file_ops.h"
#include "store/temporary_files.h"

namespace lumivane {

// Removes the folders directly in `store` that are named by a backup id, are
// real folders (never a link) owned by this user, hold nothing but regular
// files and no `record_file_name`, and whose newest change (of the folder or
// of a file in it) is older than `stale_after`, so a backup another process
// is writing is never touched. They go for good, not to the Trash: they are
// our own unfinished copies, and a copy of a key must not stay anywhere.
// Anything else stays. Best effort: what cannot be checked or removed stays,
// and nothing is reported.
void remove_incomplete_backup_folders(const std::filesystem::path& store, std::string_view record_file_name,
                                      const FileOps& ops = posix_file_ops(),
                                      std::chrono::seconds stale_after = kStaleTemporaryAge);

}  // namespace lumivane

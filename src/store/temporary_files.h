// The atomic writer's temporary files: the one rule for their names, and the
// sweep of those a crash or a power cut left behind. Such a file holds a
// whole configuration, often with its key, so it must not stay for good.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_ops.h"

namespace lumivane {

inline constexpr std::string_view kTemporaryPrefix = ".lumivane-";
inline constexpr std::size_t kTemporaryRandomLength = 6;

// A write takes seconds: a temporary file unchanged for longer than this is
// one whose writer is gone, never one another process is still writing.
inline constexpr std::chrono::seconds kStaleTemporaryAge = std::chrono::minutes(5);

// The modification time of a stat result: what that age is measured from.
std::chrono::system_clock::time_point last_changed(const struct stat& status);

// ".lumivane-" and six random letters or digits.
std::string temporary_file_name();

// Whether `name` is one temporary_file_name() can give: the exact prefix,
// then exactly six letters or digits.
bool is_temporary_file_name(std::string_view name);

// Removes the temporary files of ours in `folder` that were left behind:
// regular files (a link is never followed), owned by this user, unchanged
// for longer than `stale_after`. Nothing else is touched. Best effort: a file
// that cannot be checked or removed stays, and nothing is reported.
void remove_stale_temporary_files(const std::filesystem::path& folder, const FileOps& ops,
                                  std::chrono::seconds stale_after = kStaleTemporaryAge);

}  // namespace lumivane

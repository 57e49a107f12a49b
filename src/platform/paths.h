// Canonical paths. canonical_path is realpath(3) of an existing path (links
// resolved, absolute, no "." or ".."). resolve_through_existing_ancestor
// canonicalises a file's folder that may not exist yet: the nearest existing
// ancestor is made canonical and the missing folder names are appended again
// (nothing is created).
#pragma once

#include <filesystem>
#include <string_view>

#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kInvalidConfigPathMessage = "配置路径无效。";

// Fails with the shared file-access message.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// The canonical folder of `file_path` (the file name is not appended). A path
// without a parent, or without a usable name on the way up (a relative path
// running out, "." or ".."), gives "配置路径无效。"; a nearest existing
// ancestor that cannot be canonicalised gives `canonicalize_failure`.
Result<std::filesystem::path> resolve_through_existing_ancestor(const std::filesystem::path& file_path,
                                                                std::string_view canonicalize_failure);

// "a/b//" -> "a/b"; "/" stays "/". Examining "link/" would follow the link.
std::filesystem::path without_trailing_separators(const std::filesystem::path& path);

// The last name of a path, ignoring trailing separators; empty for "/", "",
// "." and "..".
std::filesystem::path last_name(const std::filesystem::path& path);

// The parent of a path, ignoring trailing separators; empty when there is
// none (a bare root, or a single relative name).
std::filesystem::path parent_folder(const std::filesystem::path& path);

}  // namespace lumivane

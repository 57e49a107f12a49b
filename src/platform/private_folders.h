// mkdir -p for the folders the program makes: every missing folder on the
// way is created 0700; folders that exist (also through a link) are kept.
#pragma once

#include <filesystem>

namespace lumivane {

// True when `path` is a folder afterwards (a link to one counts); false when
// a folder could not be made or something else stands in the way.
bool make_private_folders(const std::filesystem::path& path);

}  // namespace lumivane

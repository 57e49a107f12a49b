// The revision of the Claude desktop files the status reads: one text over
// the profile, the library index and the main app configuration, each as
// fingerprint_contents sees it (an absent file included). A page sends it
// back with its write, and the plan compares it with the bytes it writes over.
#pragma once

#include <array>
#include <string>

#include "store/file_store.h"

namespace lumivane {

std::string desktop_files_revision(const FileContents& profile, const FileContents& library_index,
                                   const FileContents& main_config);

// The same over the four files in their one order (the 3p app configuration
// plays no part).
std::string desktop_files_revision(const std::array<FileContents, 4>& files);

}  // namespace lumivane

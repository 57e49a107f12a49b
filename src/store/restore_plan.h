// What a restore asks the user about, for either tool: the file the backup
// belongs to (resolved by that tool's path rule) and its fingerprint at that
// moment. The restore after the confirmation refuses to act when the file no
// longer has this fingerprint (kConfigChangedMessage).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lumivane {

inline constexpr std::string_view kRestoreFolderChangedMessage = "备份对应目录已改变，已停止还原。";

struct RestorePlan {
  std::filesystem::path path;
  std::string fingerprint;
};

}  // namespace lumivane

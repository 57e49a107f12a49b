// Where the Claude desktop app keeps the files its gateway configuration
// touches: its main data folder ("Claude") and the folder of its
// configuration library ("Claude-3p"), both in the local application data
// folder, and where the program keeps its change records for them.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/env.h"
#include "support/result.h"

namespace lumivane {

// The program's own entry in the app's configuration library. Files already
// written carry it: it never changes.
inline constexpr std::string_view kLibraryEntryId = "5f0c2b7e-8d4a-4c1e-9b36-a2e7d1f04c58";

inline constexpr std::string_view kNoLocalAppDataMessage = "无法定位 LOCALAPPDATA。";
inline constexpr std::string_view kAppDataUnreadableMessage = "无法读取 Windows 应用数据目录。";
inline constexpr std::string_view kSeveralDesktopDataDirsMessage =
    "检测到多个 Claude 桌面版数据目录，请先在 Claude 中确认当前使用的安装版本。";

struct ClaudeDesktopPaths {
  std::filesystem::path main_dir;     // holds claude_desktop_config.json
  std::filesystem::path third_party_dir;  // holds configLibrary
  std::filesystem::path records_dir;  // the program's change records
};

// The folder both data folders live in: LOCALAPPDATA when it is set (the
// Windows layout), else the XDG configuration folder, where Linux builds of
// the app keep "Claude/claude_desktop_config.json". None when neither can be
// found; a LOCALAPPDATA that is not an absolute path counts as none.
std::optional<std::filesystem::path> claude_desktop_app_data_folder(const Environment& env);

// `app_data` as above; `program_folder` is the program's "claude-desktop"
// folder (its "backups" holds the change records).
Result<ClaudeDesktopPaths> locate_claude_desktop_dirs(const std::optional<std::filesystem::path>& app_data,
                                                      const std::filesystem::path& program_folder);

// "Claude" (or "Claude-3p") when it is a folder; else the one "Claude*"
// folder of that kind holding claude_desktop_config.json; else the default.
Result<std::filesystem::path> find_claude_desktop_data_dir(const std::filesystem::path& app_data, bool third_party);

// The four files in their one order: the profile, the library index, the 3p
// folder's app configuration, the main app configuration.
std::array<std::filesystem::path, 4> list_claude_desktop_config_paths(const ClaudeDesktopPaths& paths);

}  // namespace lumivane

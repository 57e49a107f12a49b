// Which settings.json a Claude Code operation may read and write: an
// absolute path named exactly "settings.json" whose folder exists (made
// canonical), or the default path while its folder does not exist yet. The
// file itself, when present, must pass the guarded read.
#pragma once

#include <filesystem>
#include <string_view>

#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kClaudeSettingsFileName = "settings.json";
inline constexpr std::string_view kChooseClaudeSettingsMessage = "请选择 settings.json 文件。";
inline constexpr std::string_view kClaudeSettingsFolderMissingMessage = "配置目录不存在。";

Result<std::filesystem::path> resolve_claude_settings_path(const std::filesystem::path& default_settings_path,
                                                           const std::filesystem::path& requested);

}  // namespace lumivane

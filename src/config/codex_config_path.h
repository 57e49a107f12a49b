// Which Codex configuration file is read and written: `config.toml` or a
// profile file "<stem>.config.toml" (stem of ASCII letters, digits, "_", "-"),
// at an absolute path whose folder exists (made canonical) — or, for the
// default path only, whose folder does not exist yet. A present file must pass
// the guarded read.
#pragma once

#include <filesystem>
#include <string_view>

#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kCodexConfigFileName = "config.toml";
inline constexpr std::string_view kCodexProfileSuffix = ".config.toml";
inline constexpr std::string_view kChooseCodexConfigMessage = "请选择 config.toml 或 *.config.toml 文件。";
inline constexpr std::string_view kCodexConfigFolderInvalidMessage = "配置目录无效。";
inline constexpr std::string_view kCodexConfigFolderMissingMessage = "选择的配置目录不存在。";

bool is_accepted_codex_config_name(std::string_view name);

Result<std::filesystem::path> resolve_codex_config_path(const std::filesystem::path& default_config_path,
                                                        const std::filesystem::path& selected);

}  // namespace lumivane

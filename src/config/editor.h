// The Codex file chooser's rule and the editor launcher: a picked file
// becomes the selected one only when it passes the Codex file rule;
// the selected file opens in Notepad where Windows is (SystemRoot set), else
// in the desktop's default application for it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/codex_records.h"
#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kConfigNotCreatedMessage = "配置文件尚未创建，请先完成配置。";

// Checks the picked path with the Codex file rule, selects it and drops
// every pending plan.
Status apply_chosen_codex_path(CodexState& codex, const std::filesystem::path& picked);

// A path as Notepad takes it: "\\?\UNC\server\share" becomes
// "\\server\share", "\\?\C:\x" becomes "C:\x"; others stay.
std::string editor_path_text(std::string_view path);

// What the launcher needs from outside; tests put fakes here.
struct EditorHost {
  std::function<std::optional<std::string>(std::string_view name)> getenv;
  std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> start;
  std::string desktop_opener = "/usr/bin/xdg-open";
};
EditorHost default_editor_host();

// Starts the editor for an existing file and returns at once.
Status open_in_editor(const std::filesystem::path& file, const EditorHost& host = default_editor_host());

// The file (already checked by its tool's rule) when it exists as a regular
// file, else the not-created message.
Result<std::filesystem::path> existing_config_file(std::filesystem::path file);

}  // namespace lumivane

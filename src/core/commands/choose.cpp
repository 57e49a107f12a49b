#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "claude/claude_settings_path.h"
#include "config/editor.h"
#include "core/commands/commands.h"
#include "core/commands/inspect_connection.h"
#include "platform/paths.h"
#include "platform/platform_name.h"

namespace lumivane::commands {
namespace {

constexpr std::string_view kChooserEndedMessage = "文件选择未完成。";
constexpr std::string_view kNotLocalFileMessage = "请选择本地配置文件。";

// The tool's selected file and its default file, read under the group mutex.
Result<std::pair<std::filesystem::path, std::filesystem::path>> tool_files(AppState& state, Tool tool) {
  if (tool == Tool::claude) {
    auto claude = lock_state(state.claude);
    if (!claude) return fail(claude.error());
    return std::pair{(*claude)->selected_settings_path, (*claude)->default_settings_path};
  }
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  return std::pair{(*codex)->selected_config_path, (*codex)->default_config_path};
}

// Where the chooser starts. Windows: no folder (the system's own start, as
// the product has it). Elsewhere the system's own start is "Recent", from
// which a hidden folder such as ~/.codex is out of reach without knowing
// Ctrl+H: the folder of the file now selected, else the tool's default folder
// while it exists, else none.
std::optional<std::string> chooser_start_folder(const std::filesystem::path& selected,
                                                const std::filesystem::path& default_file) {
  if constexpr (kPlatformName == "windows") return std::nullopt;
  for (const std::filesystem::path* file : {&selected, &default_file}) {
    const std::filesystem::path folder = parent_folder(*file);
    std::error_code ec;
    if (folder.is_absolute() && std::filesystem::is_directory(folder, ec)) return folder.string();
  }
  return std::nullopt;
}

Status select_picked(AppState& state, Tool tool, const std::filesystem::path& picked) {
  if (tool == Tool::claude) {
    auto claude = lock_state(state.claude);
    if (!claude) return fail(claude.error());
    auto resolved = resolve_claude_settings_path((*claude)->default_settings_path, picked);
    if (!resolved) return fail(resolved.error());
    (*claude)->selected_settings_path = std::move(*resolved);
    return {};
  }
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  return apply_chosen_codex_path(**codex, picked);
}

}  // namespace

// The dialog is open with no lock held; a cancel changes nothing.
Result<Json> choose(AppState& state, Tool tool) {
  const bool claude = tool == Tool::claude;
  auto files = tool_files(state, tool);
  if (!files) return fail(files.error());
  const FileDialog dialog{"",
                          {{claude ? "Claude 配置" : "Codex 配置", {claude ? "json" : "toml"}}},
                          chooser_start_folder(files->first, files->second)};
  const FileChoice choice = state.dialogs.choose_file(dialog);
  switch (choice.kind) {
    case FileChoice::Kind::ended:
      return fail(std::string(kChooserEndedMessage));
    case FileChoice::Kind::not_local:
      return fail(std::string(kNotLocalFileMessage));
    case FileChoice::Kind::picked:
      if (auto selected = select_picked(state, tool, choice.path); !selected) return fail(selected.error());
      break;
    case FileChoice::Kind::cancelled:
      break;
  }
  return inspect_connection(state, tool);
}

}  // namespace lumivane::commands

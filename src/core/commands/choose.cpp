#include "claude/claude_settings_path.h"
#include "config/editor.h"
#include "core/commands/commands.h"
#include "core/commands/inspect_connection.h"

namespace lumivane::commands {
namespace {

constexpr std::string_view kChooserEndedMessage = "文件选择未完成。";
constexpr std::string_view kNotLocalFileMessage = "请选择本地配置文件。";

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
  const FileDialog dialog{"", {{claude ? "Claude 配置" : "Codex 配置", {claude ? "json" : "toml"}}}, std::nullopt};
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

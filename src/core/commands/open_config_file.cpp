/*
 * Opens the chosen tool's config file in an editor. The path is resolved under that tool's mutex,
 * which is released when selected_file returns, so the editor is started with no lock held.
 */
#include "claude/claude_settings_path.h"
#include "config/codex_config_path.h"
#include "config/editor.h"
#include "core/commands/commands.h"

namespace lumivane::commands {
namespace {

// Returns the path by value so it outlives the lock. Both branches end in existing_config_file,
// and an error from it stops the command before an editor is started.
Result<std::filesystem::path> selected_file(AppState& state, Tool tool) {
  if (tool == Tool::claude) {
    auto claude = lock_state(state.claude);
    if (!claude) return fail(claude.error());
    auto path = resolve_claude_settings_path((*claude)->default_settings_path, (*claude)->selected_settings_path);
    if (!path) return fail(path.error());
    return existing_config_file(std::move(*path));
  }
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  auto path = resolve_codex_config_path((*codex)->default_config_path, (*codex)->selected_config_path);
  if (!path) return fail(path.error());
  return existing_config_file(std::move(*path));
}

}  // namespace

// Answers as soon as the editor started; its exit is never awaited.
Result<Json> open_config_file(AppState& state, Tool tool) {
  auto file = selected_file(state, tool);
  if (!file) return fail(file.error());
  if (auto opened = open_in_editor(*file); !opened) return fail(opened.error());
  return Json(nullptr);
}

}  // namespace lumivane::commands

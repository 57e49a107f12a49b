/*
 * Previews one backup from the chosen tool's own folder, locking that tool's state alone; the
 * named guard holds the lock until the preview is built.
 */
#include "claude/claude_backups.h"
#include "config/codex_backup_preview.h"
#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> backup_preview(AppState& state, const std::string& id, Tool tool) {
  if (tool == Tool::claude) {
    auto claude = lock_state(state.claude);
    if (!claude) return fail(claude.error());
    return preview_claude_backup((*claude)->backups_dir, id);
  }
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  return preview_codex_backup((*codex)->data_dir, id);
}

}  // namespace lumivane::commands

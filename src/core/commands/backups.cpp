/*
 * Lists the chosen tool's backups under that tool's lock alone, held while the list is built; a
 * failed lock returns its error instead.
 */
#include "claude/claude_backups.h"
#include "config/codex_backups.h"
#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> backups(AppState& state, Tool tool) {
  if (tool == Tool::claude) {
    auto claude = lock_state(state.claude);
    if (!claude) return fail(claude.error());
    return list_claude_backups((*claude)->backups_dir);
  }
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  return list_codex_backups((*codex)->data_dir);
}

}  // namespace lumivane::commands

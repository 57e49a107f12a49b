/*
 * Changes the saved base URL and key of a tool, then answers with a freshly read summary. Another
 * command may get in between the two locked steps, so the summary shows the file as it stands at
 * that later moment.
 */
#include "claude/claude_connection_update.h"
#include "config/codex_connection_update.h"
#include "core/commands/claude_code_paths.h"
#include "core/commands/commands.h"
#include "core/commands/inspect_connection.h"

namespace lumivane::commands {
namespace {

// Passes on the caller's file and revision with the new values. An error from here ends the
// command without a summary.
Status update_under_lock(AppState& state, Tool tool, const ConnectionUpdate& update) {
  if (tool == Tool::claude) {
    auto claude = lock_state(state.claude);
    if (!claude) return fail(claude.error());
    return update_claude_connection(claude_code_paths(**claude),
                                    {update.file, update.revision, update.base_url, update.api_key});
  }
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  return update_codex_connection(**codex, {update.file, update.revision, update.base_url, update.api_key});
}

}  // namespace

// The group mutex is released before the summary takes it again.
Result<Json> update_connection(AppState& state, Tool tool, const ConnectionUpdate& update) {
  if (auto updated = update_under_lock(state, tool, update); !updated) return fail(updated.error());
  return inspect_connection(state, tool);
}

}  // namespace lumivane::commands

/*
 * Restores a backup in two locked steps around a confirmation dialog. The first step prepares a
 * plan with the target path and a fingerprint; the mutex is then released, so a user who takes
 * long to answer does not block other commands. The second step takes the mutex again and passes
 * the fingerprint along, linking the restore to the state that was prepared.
 */
#include "claude/claude_code.h"
#include "claude/claude_restore.h"
#include "config/codex_restore.h"
#include "core/commands/backup_confirmation.h"
#include "core/commands/claude_code_paths.h"
#include "core/commands/commands.h"

namespace lumivane::commands {
namespace {

CodexConfigPaths codex_config_paths(const CodexState& codex) {
  return {codex.default_config_path, codex.selected_config_path};
}

Result<RestorePlan> prepare_restore(AppState& state, Tool tool, const std::string& id) {
  if (tool == Tool::claude) {
    auto claude = lock_state(state.claude);
    if (!claude) return fail(claude.error());
    return prepare_claude_restore(claude_code_paths(**claude), id);
  }
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  return prepare_codex_restore((*codex)->data_dir, codex_config_paths(**codex), id);
}

// Claude is done after the restore itself; Codex must also drop its pending plans and prune its
// backups, all within the same hold of the mutex.
Result<Json> restore_confirmed(AppState& state, Tool tool, const std::string& id, const RestorePlan& plan) {
  if (tool == Tool::claude) {
    auto claude = lock_state(state.claude);
    if (!claude) return fail(claude.error());
    return restore_claude_backup(claude_code_paths(**claude), id, plan.fingerprint);
  }
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  Result<Json> restored = restore_codex_backup((*codex)->data_dir, codex_config_paths(**codex), id, plan.fingerprint);
  // Checked before the cleanup, so a failed restore leaves pending plans and older backups as they
  // are.
  if (!restored) return fail(restored.error());
  // A pending change was computed from the file that is now replaced.
  (*codex)->plans.clear();
  return prune_codex_backups(std::move(*restored), (*codex)->data_dir);
}

}  // namespace

Result<Json> restore(AppState& state, Tool tool, const std::string& id) {
  Result<RestorePlan> plan = prepare_restore(state, tool, id);
  if (!plan) return fail(plan.error());
  // Declining is an ordinary answer rather than an error, and restore_confirmed is not reached.
  if (!user_confirmed(state, {"还原配置", "还原 " + plan->path.string() + "？当前配置会先备份。", "还原", "取消"})) {
    return canceled_answer();
  }
  return restore_confirmed(state, tool, id, *plan);
}

}  // namespace lumivane::commands

/*
 * Moves a backup to the trash after checking that it exists in usable form and asking the user.
 * The check and the move each take and release the tool's mutex themselves, so the dialog between
 * them blocks no other command.
 */
#include "claude/claude_backups.h"
#include "config/codex_backups.h"
#include "core/commands/backup_confirmation.h"
#include "core/commands/commands.h"

namespace lumivane::commands {
namespace {

Status check_backup(AppState& state, Tool tool, const std::string& id) {
  if (tool == Tool::claude) {
    auto claude = lock_state(state.claude);
    if (!claude) return fail(claude.error());
    return check_claude_backup((*claude)->backups_dir, id);
  }
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  // Loading the backup is the check itself; the loaded content is dropped.
  Result<LoadedCodexBackup> loaded = load_codex_backup((*codex)->data_dir, id);
  if (!loaded) return fail(loaded.error());
  return {};
}

Status trash_backup(AppState& state, Tool tool, const std::string& id) {
  if (tool == Tool::claude) {
    auto claude = lock_state(state.claude);
    if (!claude) return fail(claude.error());
    return trash_claude_backup((*claude)->backups_dir, id);
  }
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  return trash_codex_backup((*codex)->data_dir, id);
}

}  // namespace

Result<Json> delete_backup(AppState& state, Tool tool, const std::string& id) {
  // Comes before the dialog, so the user is not asked about a backup that cannot be deleted.
  if (Status valid = check_backup(state, tool, id); !valid) return fail(valid.error());
  // Declining is an ordinary answer, not an error, and leaves the backup in place.
  if (!user_confirmed(state, {"删除备份", "将此备份移至废纸篓或回收站？", "移至废纸篓", "取消"})) {
    return canceled_answer();
  }
  // Checked again by the move: the dialog was open without a lock.
  if (Status trashed = trash_backup(state, tool, id); !trashed) return fail(trashed.error());
  return Json{{"id", id}};
}

}  // namespace lumivane::commands

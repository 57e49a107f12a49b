/*
 * Plans and carries out the return of settings.json to a backed-up state. prepare_claude_restore
 * works out the target and its fingerprint; restore_claude_backup runs that plan afresh, compares
 * it with the confirmed fingerprint, then reads the bytes and compares once more. Only the backup
 * id and the fingerprint pass from one step to the other, so the path is always taken from the
 * backup record.
 */
#include "claude/claude_restore.h"

#include <filesystem>

#include "claude/claude_backups.h"
#include "claude/claude_settings_path.h"
#include "store/file_store.h"

namespace lumivane {

namespace fs = std::filesystem;

Result<RestorePlan> prepare_claude_restore(const ClaudeCodePaths& paths, std::string_view id) {
  Result<LoadedClaudeBackup> backup = load_claude_backup(paths.backups_dir, id);
  if (!backup) return fail(backup.error());
  const fs::path file(backup->record.file);
  Result<fs::path> resolved = resolve_claude_settings_path(paths.default_settings_path, file);
  if (!resolved) return fail(resolved.error());
  // If a folder on the recorded path has since become a symbolic link, the canonical path differs
  // and the content would land somewhere else.
  if (*resolved != file) return fail(std::string(kRestoreFolderChangedMessage));
  Result<std::string> fingerprint = fingerprint_file(*resolved);
  if (!fingerprint) return fail(fingerprint.error());
  return RestorePlan{std::move(*resolved), std::move(*fingerprint)};
}

Result<Json> restore_claude_backup(const ClaudeCodePaths& paths, std::string_view id,
                                   std::string_view confirmed_fingerprint, const ClaudeWriteOptions& options) {
  Result<LoadedClaudeBackup> backup = load_claude_backup(paths.backups_dir, id);
  if (!backup) return fail(backup.error());
  Result<RestorePlan> plan = prepare_claude_restore(paths, id);
  if (!plan) return fail(plan.error());
  if (plan->fingerprint != confirmed_fingerprint) return fail(std::string(kConfigChangedMessage));

  Result<FileContents> current = read_config_file(plan->path, *options.ops);
  if (!current) return fail(current.error());
  // The bytes handed on as "before" must be the file the user confirmed:
  // the writer then proves the file still holds them right before it writes.
  if (fingerprint_contents(*current) != confirmed_fingerprint) return fail(std::string(kConfigChangedMessage));
  // Absent backup content makes the writer remove the file instead of writing an empty one.
  return write_claude_settings_with_backup(paths, plan->path, *current, backup->content, "restore", options);
}

}  // namespace lumivane

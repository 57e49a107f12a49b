/*
 * Puts a stored backup back in two steps joined only by a fingerprint. The first step loads the
 * backup and hashes the file it would replace; the second plans again from the disk and goes on
 * only if the new hash equals the confirmed one. It then works in a fixed order: keep the current
 * bytes as a backup, check the file once more, write or remove it, and compare the result with the
 * hash stored in the backup.
 */
#include "config/codex_restore.h"

#include <cerrno>

#include "config/codex_config_path.h"
#include "platform/file_access.h"
#include "platform/links.h"
#include "platform/paths.h"
#include "rules/plain_directory.h"
#include "store/file_store.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

// A file that is already gone (ENOENT) counts as success, since its absence is the state wanted.
Status remove_file(const fs::path& path, const FileOps& ops) {
  if (ops.unlink(path.c_str()) != 0 && errno != ENOENT) return fail(std::string(kFileAccessMessage));
  return {};
}

}  // namespace

Result<RestorePlan> prepare_codex_restore(const fs::path& data_dir, const CodexConfigPaths& paths,
                                          std::string_view id) {
  Result<LoadedCodexBackup> backup = load_codex_backup(data_dir, id);
  if (!backup) return fail(backup.error());
  const fs::path target(backup->metadata.target);
  Result<fs::path> resolved = resolve_codex_config_path(paths.default_config_path, target);
  if (!resolved) return fail(resolved.error());
  // A difference means the recorded name now leads somewhere else, so writing there would replace
  // a file the backup was not taken from.
  if (*resolved != target) return fail(std::string(kRestoreFolderChangedMessage));
  Result<std::string> fingerprint = fingerprint_file(*resolved);
  if (!fingerprint) return fail(fingerprint.error());
  return RestorePlan{std::move(*resolved), std::move(*fingerprint)};
}

Result<Json> restore_codex_backup(const fs::path& data_dir, const CodexConfigPaths& paths, std::string_view id,
                                  std::string_view confirmed_fingerprint, const CodexBackupOptions& options) {
  Result<LoadedCodexBackup> backup = load_codex_backup(data_dir, id);
  if (!backup) return fail(backup.error());
  Result<RestorePlan> plan = prepare_codex_restore(data_dir, paths, id);
  if (!plan) return fail(plan.error());
  if (plan->fingerprint != confirmed_fingerprint) return fail(std::string(kConfigChangedMessage));
  const fs::path& path = plan->path;

  const FileOps& ops = *options.ops;
  Result<FileContents> current = read_config_file(path, ops);
  if (!current) return fail(current.error());
  // The Codex home may not exist yet; only the default file may create it.
  const fs::path folder = parent_folder(path);
  Result<EntryKind> folder_kind = entry_kind(folder);
  // A failed lookup is treated like a missing folder, leaving ensure_plain_directory to create it
  // or report the error.
  if ((!folder_kind || *folder_kind == EntryKind::missing) && path == paths.default_config_path) {
    if (Status made = ensure_plain_directory(folder); !made) return fail(made.error());
  }

  Result<CodexBackupMetadata> kept = create_codex_backup(data_dir, path, *current, backup->content,
                                                         kCodexBackupKindRestore, std::nullopt, options);
  if (!kept) return fail(kept.error());
  // The backup took time: the file must still be the one the user confirmed.
  if (Status same = ensure_file_unchanged(path, confirmed_fingerprint, ops); !same) return fail(same.error());

  // With no stored content and no current file, neither branch runs and the restore still goes on
  // to the check.
  if (backup->content) {
    Status written = write_secret_file_atomically(path, *backup->content, {.ops = &ops});
    if (!written) return fail(written.error());
  } else if (*current) {
    if (Status removed = remove_file(path, ops); !removed) return fail(removed.error());
  }

  Result<std::string> after = fingerprint_file(path, ops);
  // The file has already been changed here, so failing undoes nothing; the replaced contents are
  // in the backup made above.
  if (!after || *after != backup->metadata.before_hash) return fail(std::string(kRestoreVerifyFailedMessage));

  Json answer = Json::object();
  answer["file"] = path.native();
  answer["backupId"] = kept->id;
  return answer;
}

}  // namespace lumivane

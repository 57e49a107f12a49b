/*
 * Carries one change to settings.json through a fixed order: compare, back up, compare again,
 * write, read back, prune. `before` gives the hash shared by both comparisons and the backup
 * record, while `after` gives the text to write and the hash expected at the end. The backup is
 * complete on disk before the second comparison, so a failure from there on still leaves the old
 * content to go back to. Errors return at once, except a failed prune, which becomes a warning in
 * the answer.
 */
#include "claude/claude_code_write.h"

#include <sys/stat.h>

#include <string>

#include "claude/claude_settings_path.h"
#include "rules/plain_directory.h"
#include "support/uuid.h"

namespace lumivane {

namespace fs = std::filesystem;

namespace {

// False means the folder is missing or cannot be reached; the writer then tries to create it.
bool metadata_readable(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

Result<Json> write_claude_settings_with_backup(const ClaudeCodePaths& paths, const fs::path& settings_path,
                                               const FileContents& before, const FileContents& after,
                                               std::string_view kind, const ClaudeWriteOptions& options) {
  const std::string before_hash = fingerprint_contents(before);
  const AtomicWriteOptions write_options{.ops = options.ops};
  if (Status ok = ensure_file_unchanged(settings_path, before_hash, *options.ops); !ok) return fail(ok.error());

  const fs::path parent = settings_path.parent_path();
  if (!metadata_readable(parent)) {
    if (Status made = ensure_plain_directory(parent); !made) return fail(made.error());
  }
  // Resolved again because the folder may only just have been made. If the parent now leads
  // elsewhere through a symbolic link, the canonical path differs from settings_path and the write
  // stops before a backup folder exists.
  Result<fs::path> resolved = resolve_claude_settings_path(paths.default_settings_path, settings_path);
  if (!resolved) return fail(resolved.error());
  if (*resolved != settings_path) return fail(std::string(kConfigFolderChangedMessage));

  ClaudeBackup record;
  record.id = new_uuid_v4();
  const fs::path backup_folder = paths.backups_dir / record.id;
  if (Status made = ensure_plain_directory(backup_folder); !made) return fail(made.error());
  // An absent file leaves no content file behind, whereas an empty one is kept as zero bytes;
  // `existed` in the record tells the two apart.
  if (before) {
    Status kept = write_secret_file_atomically(backup_folder / kClaudeBackupContentFileName, *before, write_options);
    if (!kept) return fail(kept.error());
  }
  record.file = settings_path.string();
  record.created = format_utc_offset(options.clock->now());
  record.kind = std::string(kind);
  record.existed = before.has_value();
  record.hash = before_hash;
  Result<std::string> metadata = serialize_claude_backup(record);
  if (!metadata) return fail(std::string(kBackupFailedMessage));
  if (Status kept = write_file_atomically(backup_folder / kBackupMetadataFileName, *metadata, write_options); !kept) {
    return fail(kept.error());
  }

  if (Status ok = ensure_file_unchanged(settings_path, before_hash, *options.ops); !ok) return fail(ok.error());
  if (after) {
    if (Status written = write_secret_file_atomically(settings_path, *after, write_options); !written) {
      return fail(written.error());
    }
  } else if (before) {
    // Reached only when a file was there to remove; with both sides absent an unlink would fail on
    // the missing file.
    if (options.ops->unlink(settings_path.c_str()) != 0) return fail(std::string(kCannotRestoreConfigMessage));
  }
  // For a removal the expected value is the fingerprint of absent contents, so this one comparison
  // covers both outcomes.
  Result<std::string> written_hash = fingerprint_file(settings_path, *options.ops);
  if (!written_hash || *written_hash != fingerprint_contents(after)) {
    return fail(std::string(kVerifyAfterWriteMessage));
  }

  Json answer = Json::object();
  answer["file"] = record.file;
  answer["backupId"] = record.id;
  if (!prune_claude_backups(paths.backups_dir, record.id, options.trash)) {
    answer["warning"] = std::string(kPruneWarningMessage);
  }
  return answer;
}

}  // namespace lumivane

/*
 * Converts backup records to and from JSON and runs the work on stored backups. Nearly everything
 * passes through load_claude_backup: trashing goes through the check, and pruning lists first,
 * listing previews each folder, and previewing loads it. A backup is therefore verified anew from
 * disk at each step, and no result is carried over between calls. Errors are passed up as the
 * message of the step that failed, except in listing, which leaves out the backup concerned.
 */
#include "claude/claude_backups.h"

#include <array>
#include <utility>
#include <vector>

#include "claude/claude_settings.h"
#include "store/incomplete_backups.h"
#include "support/json_reader.h"
#include "support/uuid.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

// The order matters: it must match the field pointers in deserialize_claude_backup, and it is also
// the order of the values when a record is stored as an array.
constexpr std::array<std::string_view, 6> kRecordKeys = {"id", "file", "created", "kind", "existed", "hash"};

// A missing folder and a missing record give the same message, while missing content has its own.
constexpr BackupLoadMessages kLoadMessages{
    .invalid_id = kBackupIdInvalidMessage,
    .folder_missing = kBackupMissingMessage,
    .folder_invalid = kBackupFolderInvalidMessage,
    .record_missing = kBackupMissingMessage,
    .content_missing = kBackupContentMissingMessage,
    .checksum = kBackupChecksumMessage,
};

// Gives null for an absent key, so that each row has the same keys whatever the settings held.
Json text_or_null(const Json& object, std::string_view key) {
  auto found = object.find(std::string(key));
  if (found == object.end()) return nullptr;
  return *found;
}

}  // namespace

Result<std::string> serialize_claude_backup(const ClaudeBackup& backup) {
  Json record = Json::object();
  record["id"] = backup.id;
  record["file"] = backup.file;
  record["created"] = backup.created;
  record["kind"] = backup.kind;
  record["existed"] = backup.existed;
  record["hash"] = backup.hash;
  return dump_json(record, JsonStyle::compact);
}

Result<ClaudeBackup> deserialize_claude_backup(std::string_view bytes) {
  JsonReadResult parsed = read_json(bytes);
  if (!parsed) return fail(std::string(kBackupRecordDamagedMessage));
  // Bad JSON, wrong keys and wrong types all end in the same "damaged" message. The finer cause is
  // dropped.
  auto values = backup_record_values(*parsed, kRecordKeys, kRecordKeys.size());
  if (!values) return fail(std::string(kBackupRecordDamagedMessage));
  ClaudeBackup record;
  if (!fill_backup_record_fields(
          *values, {&record.id, &record.file, &record.created, &record.kind, &record.existed, &record.hash})) {
    return fail(std::string(kBackupRecordDamagedMessage));
  }
  return record;
}

Result<LoadedClaudeBackup> load_claude_backup(const fs::path& backups_dir, std::string_view id) {
  Result<std::string> metadata = read_backup_record_text(backups_dir, id, kBackupMetadataFileName, kLoadMessages);
  if (!metadata) return fail(metadata.error());
  Result<ClaudeBackup> record = deserialize_claude_backup(*metadata);
  if (!record) return fail(record.error());
  // Ties the record to its folder. A folder copied or renamed from one id to another still holds
  // the old id and is refused here.
  if (record->id != id) return fail(std::string(kBackupRecordDamagedMessage));
  if (record->kind != "configure" && record->kind != "restore") return fail(std::string(kBackupRecordDamagedMessage));

  // The record's own `existed` and `hash` say what content to expect, so this can only run once
  // the record has been accepted.
  Result<FileContents> content = read_backup_content(backups_dir, id, kClaudeBackupContentFileName, record->existed,
                                                     record->hash, kLoadMessages);
  if (!content) return fail(content.error());
  return LoadedClaudeBackup{std::move(*record), std::move(*content)};
}

Status check_claude_backup(const fs::path& backups_dir, std::string_view id) {
  Result<LoadedClaudeBackup> loaded = load_claude_backup(backups_dir, id);
  if (!loaded) return fail(loaded.error());
  return {};
}

Status trash_claude_backup(const fs::path& backups_dir, std::string_view id, TrashFunction trash) {
  // The check comes first, so a folder that doesn't verify is not moved, and its own message is
  // returned instead of the Trash's.
  if (Status ok = check_claude_backup(backups_dir, id); !ok) return ok;
  if (!trash_backup_folder(trash, backups_dir / std::string(id))) return fail(std::string(kBackupTrashFailedMessage));
  return {};
}

Result<Json> preview_claude_backup(const fs::path& backups_dir, std::string_view id) {
  Result<LoadedClaudeBackup> loaded = load_claude_backup(backups_dir, id);
  if (!loaded) return fail(loaded.error());
  Result<Json> settings = parse_claude_settings(loaded->content);
  if (!settings) return fail(settings.error());
  const Json summary = summarize_claude_env(*settings);
  // `env` refers into `summary`, which must stay alive for the lookups below. The summary is
  // const, so "env" has to be present in it already.
  const Json& env = summary["env"];

  const ClaudeBackup& record = loaded->record;
  Json row = Json::object();
  row["id"] = std::string(id);
  row["file"] = record.file;
  row["created"] = record.created;
  row["kind"] = record.kind;
  row["existed"] = record.existed;
  row["baseUrl"] = text_or_null(env, kClaudeBaseUrlKey);
  row["model"] = text_or_null(env, kClaudeModelKey);
  row["keepOfficialLogin"] = false;
  // Null tells a backup of a missing file apart from one whose file held no settings.
  if (!loaded->content) {
    row["content"] = nullptr;
  } else {
    // Renders the summary and not the settings themselves, so the preview shows only what
    // summarize_claude_env lets through.
    Result<std::string> rendered = render_claude_settings_json(summary);
    if (!rendered) return fail(rendered.error());
    row["content"] = std::move(*rendered);
  }
  return row;
}

Result<Json> list_claude_backups(const fs::path& backups_dir) {
  Result<std::vector<std::string>> names = list_backup_names(backups_dir, kClaudeBackupsUnreadableMessage);
  if (!names) return fail(names.error());
  Json rows = Json::array();
  for (const std::string& name : *names) {
    Result<Json> row = preview_claude_backup(backups_dir, name);
    // One damaged folder doesn't hide the others: it is skipped, and the listing fails only when
    // the folder names can't be read.
    if (!row) continue;
    // The row comes from the full preview, so a backup whose content can't be parsed or rendered
    // is missing from the list too.
    row->erase("content");
    rows.push_back(std::move(*row));
  }
  sort_backup_rows(rows);
  return rows;
}

Status prune_claude_backups(const fs::path& backups_dir, std::string_view new_id, TrashFunction trash) {
  // Runs before the listing, and its outcome doesn't stop the pruning.
  remove_incomplete_backup_folders(backups_dir, kBackupMetadataFileName);
  Result<Json> rows = list_claude_backups(backups_dir);
  if (!rows) return fail(rows.error());
  for (const std::string& id : backups_beyond_kept(*rows, new_id, kClaudeBackupsKept)) {
    // Verifies the backup once more before moving it. If it was damaged or removed since the
    // listing, the pruning ends here with that message.
    if (Status moved = trash_claude_backup(backups_dir, id, trash); !moved) return moved;
  }
  return {};
}

}  // namespace lumivane

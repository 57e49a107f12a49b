/*
 * Keeps Codex configuration backups, one folder per id, each with a metadata record and, when the
 * file existed, its former content. Creating writes the content first and the metadata last, so a
 * folder without metadata is an unfinished backup. Listing, trashing and pruning all go through
 * the same load, which checks the record and its content, so a folder that fails it is neither
 * listed nor trashed by id. Pruning runs after a new backup has been made and can only add a
 * warning to the answer.
 */
#include "config/codex_backups.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>
#include <vector>

#include "config/codex_summary.h"
#include "platform/file_access.h"
#include "platform/paths.h"
#include "rules/plain_directory.h"
#include "store/backup_folders.h"
#include "store/incomplete_backups.h"
#include "support/json_reader.h"
#include "support/utf8.h"
#include "support/uuid.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

// The order is part of the format: a record may be an array of values in this order, and
// fill_metadata picks mode and template by position (7 and 8). The optional key has to stay last.
constexpr std::array<std::string_view, 9> kMetadataKeys = {
    "id", "target", "kind", "created", "existed", "beforeHash", "afterHash", "mode", "template"};

auto damaged() { return fail(std::string(kBackupRecordDamagedMessage)); }

// Loading refuses a record of any other kind, so a new kind must be added here before backups of
// it can be read back.
bool is_known_kind(std::string_view kind) {
  return kind == "configure" || kind == "restore" || kind == "switch" || kind == "switch-channel";
}

// Fills the record from the values in table order (the ninth may be null or
// missing); false on a wrong type.
bool fill_metadata(const std::vector<const Json*>& values, CodexBackupMetadata& record) {
  if (!fill_backup_record_fields(values, {&record.id, &record.target, &record.kind, &record.created, &record.existed,
                                          &record.before_hash, &record.after_hash})) {
    return false;
  }
  // The JSON library keeps unsigned and signed integers as separate kinds, so both are
  // range-checked before narrowing to 32 bits: 4294967295 fits, while 4294967296 and -1 are
  // refused, as is 420.0, a float.
  const Json& mode = *values[7];
  if (mode.is_number_unsigned()) {
    auto number = mode.get<std::uint64_t>();
    if (number > 0xFFFF'FFFFull) return false;
    record.mode = static_cast<std::uint32_t>(number);
  } else if (mode.is_number_integer()) {
    auto number = mode.get<std::int64_t>();
    if (number < 0 || number > 0xFFFF'FFFFll) return false;
    record.mode = static_cast<std::uint32_t>(number);
  } else {
    return false;
  }
  // A missing template and an explicit null both leave the field unset, matching the writer, which
  // omits the key in either case.
  if (values[8] != nullptr && !values[8]->is_null()) record.template_identity = *values[8];
  return true;
}

constexpr BackupLoadMessages kLoadMessages{
    .invalid_id = kBackupIdInvalidMessage,
    .folder_missing = kFileAccessMessage,
    .folder_invalid = kBackupFolderInvalidMessage,
    .record_missing = kCodexBackupRecordMissingMessage,
    .content_missing = kBackupContentMissingMessage,
    .checksum = kCodexBackupChecksumMessage,
};

}  // namespace

// The row shared by the list and the preview. Hashes, mode and template stay out of it.
Json codex_backup_row(const LoadedCodexBackup& backup, const CodexBackupSummary& summary) {
  Json row = Json::object();
  row["id"] = backup.metadata.id;
  row["file"] = backup.metadata.target;
  row["created"] = backup.metadata.created;
  row["kind"] = backup.metadata.kind;
  row["existed"] = backup.metadata.existed;
  row["baseUrl"] = summary.base_url ? Json(*summary.base_url) : Json(nullptr);
  row["keepOfficialLogin"] = summary.keep_official_login;
  return row;
}

fs::path codex_backups_folder(const fs::path& data_dir) { return data_dir / kCodexBackupsFolderName; }

Result<std::string> serialize_codex_backup_metadata(const CodexBackupMetadata& metadata) {
  Json record = Json::object();
  record["id"] = metadata.id;
  record["target"] = metadata.target;
  record["kind"] = metadata.kind;
  record["created"] = metadata.created;
  record["existed"] = metadata.existed;
  record["beforeHash"] = metadata.before_hash;
  record["afterHash"] = metadata.after_hash;
  record["mode"] = metadata.mode;
  if (metadata.template_identity && !metadata.template_identity->is_null()) {
    record["template"] = *metadata.template_identity;
  }
  return dump_json(record, JsonStyle::compact);
}

// Accepts whatever has the right shape and types; whether the id and kind make sense is checked by
// load_codex_backup.
Result<CodexBackupMetadata> parse_codex_backup_metadata(std::string_view bytes) {
  JsonReadResult parsed = read_json(bytes);
  if (!parsed) return damaged();
  // Only `template`, the last, may be missing.
  auto values = backup_record_values(*parsed, kMetadataKeys, kMetadataKeys.size() - 1);
  if (!values) return damaged();
  CodexBackupMetadata record;
  if (!fill_metadata(*values, record)) return damaged();
  return record;
}

// Returns the record as written. A failure partway leaves the new folder behind without metadata;
// nothing here removes it, and a later prune hands such folders to the cleanup of incomplete ones.
Result<CodexBackupMetadata> create_codex_backup(const fs::path& data_dir, const fs::path& target,
                                                const FileContents& before, const FileContents& after,
                                                std::string_view kind, const std::optional<Json>& template_identity,
                                                const CodexBackupOptions& options) {
  // Checked first so that a path the record cannot hold leaves no folder.
  if (!is_utf8(target.native())) return fail(std::string(kInvalidConfigPathMessage));
  const fs::path store = codex_backups_folder(data_dir);
  if (Status ok = ensure_plain_directory(store); !ok) return fail(ok.error());

  CodexBackupMetadata record;
  record.id = new_uuid_v4();
  const fs::path folder = store / record.id;
  if (Status ok = ensure_plain_directory(folder); !ok) return fail(ok.error());

  record.target = target.native();
  record.kind = std::string(kind);
  record.created = format_utc_millis(options.clock->now());
  // For a file that did not exist, existed is false and no content file is written, but the hash
  // of "absent" is still recorded for the check on load.
  record.existed = before.has_value();
  record.before_hash = fingerprint_contents(before);
  record.after_hash = fingerprint_contents(after);
  record.mode = kCodexBackupMode;
  if (template_identity && !template_identity->is_null()) record.template_identity = template_identity;

  const AtomicWriteOptions write_options{.ops = options.ops};
  if (before) {
    if (Status ok = write_secret_file_atomically(folder / kCodexBackupContentFileName, *before, write_options); !ok) {
      return fail(ok.error());
    }
  }
  Result<std::string> bytes = serialize_codex_backup_metadata(record);
  if (!bytes) return fail(std::string(kInvalidConfigPathMessage));
  // Written last: its presence marks the backup as complete, so moving it above the content would
  // let a half-made backup pass for a finished one.
  if (Status ok = write_file_atomically(folder / kCodexBackupMetadataFileName, *bytes, write_options); !ok) {
    return fail(ok.error());
  }
  return record;
}

Result<LoadedCodexBackup> load_codex_backup(const fs::path& data_dir, std::string_view id) {
  const fs::path store = codex_backups_folder(data_dir);
  Result<std::string> metadata = read_backup_record_text(store, id, kCodexBackupMetadataFileName, kLoadMessages);
  if (!metadata) return fail(metadata.error());
  Result<CodexBackupMetadata> record = parse_codex_backup_metadata(*metadata);
  if (!record) return fail(record.error());
  // The id inside the record must equal the folder's name, so a copied or renamed backup folder is
  // refused.
  if (record->id != id || !is_known_kind(record->kind)) return damaged();

  // The recorded existed flag and hash go along, so the content is judged against what was noted
  // when the backup was made.
  Result<FileContents> content = read_backup_content(store, id, kCodexBackupContentFileName, record->existed,
                                                     record->before_hash, kLoadMessages);
  if (!content) return fail(content.error());
  return LoadedCodexBackup{std::move(*record), std::move(*content)};
}

Result<Json> list_codex_backups(const fs::path& data_dir) {
  Result<std::vector<std::string>> names = list_backup_names(codex_backups_folder(data_dir), kFileAccessMessage);
  if (!names) return fail(names.error());
  Json rows = Json::array();
  for (const std::string& name : *names) {
    Result<LoadedCodexBackup> backup = load_codex_backup(data_dir, name);
    // One damaged or foreign folder is skipped and does not hide the other backups.
    if (!backup) continue;
    rows.push_back(codex_backup_row(*backup, summarize_codex_config_text(backup->content)));
  }
  sort_backup_rows(rows);
  return rows;
}

// Loading first means that an invalid id or a backup that does not verify is refused before
// anything is moved.
Status trash_codex_backup(const fs::path& data_dir, std::string_view id, const CodexBackupOptions& options) {
  Result<LoadedCodexBackup> backup = load_codex_backup(data_dir, id);
  if (!backup) return fail(backup.error());
  if (!trash_backup_folder(options.trash, codex_backups_folder(data_dir) / std::string(id))) {
    return fail(std::string(kBackupTrashFailedMessage));
  }
  return {};
}

// Gives the answer back unchanged when it names no new backup. Otherwise trouble while pruning
// becomes a warning, not an error, because the change the answer reports is already done.
Json prune_codex_backups(Json answer, const fs::path& data_dir, const CodexBackupOptions& options) {
  if (!answer.is_object()) return answer;
  auto new_id = answer.find("backupId");
  if (new_id == answer.end() || !new_id->is_string()) return answer;

  remove_incomplete_backup_folders(codex_backups_folder(data_dir), kCodexBackupMetadataFileName, *options.ops);
  Result<Json> rows = list_codex_backups(data_dir);
  bool failed = !rows;
  if (rows) {
    // The new backup counts as kept wherever it sorts. If the limit were 3 and the rows ran a, b,
    // c, new, then new, a and b would stay and c would go.
    for (const std::string& id : backups_beyond_kept(*rows, new_id->get_ref<const std::string&>(), kCodexBackupsKept)) {
      if (!trash_codex_backup(data_dir, id, options)) {
        failed = true;
        // Stops at the first failure; the rows left over are beyond the limit again at the next
        // prune.
        break;
      }
    }
  }
  if (failed) answer["warning"] = std::string(kCodexPruneWarningMessage);
  return answer;
}

}  // namespace lumivane

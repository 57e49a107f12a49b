// The Codex backup store: what the selected Codex configuration held before a
// change replaced it. The store is "backups" in the Codex data folder; each
// backup is a folder named by its id (a lower-case UUID) holding
//   metadata.json  the CodexBackupMetadata record, compact JSON
//   config.toml    the file's bytes exactly, only when the file existed
// Nothing else in a backup folder is read.
//
// A backup counts only when it loads and verifies (record well formed, id
// equal to its folder, kind known, content fingerprint equal to beforeHash):
// anything else is never listed, counted, pruned, restored or trashed.
//
// Callers hold the Codex group mutex (CodexState) for the whole operation;
// nothing here locks or keeps state, every call reads the disk again.
//
//   create_codex_backup   writes a new backup (before the target is replaced)
//   load_codex_backup     record + content, verified; the only reader
//   list_codex_backups    rows of all intact backups, newest first
//   prune_codex_backups   keeps the answer's backupId + the 9 newest others
//   trash_codex_backup    verify, then the whole folder to the Trash
//
// Apply, in short:
//   auto made = create_codex_backup(codex.data_dir, path, before, new_text,
//                                   kCodexBackupKindConfigure, template_identity);
//   if (!made) return fail(made.error());
//   ... write; answer {"file", "backupId": made->id}
//   answer = prune_codex_backups(std::move(answer), codex.data_dir);
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/codex_summary.h"
#include "store/backup_folders.h"
#include "store/file_store.h"
#include "support/json.h"
#include "support/result.h"
#include "support/time.h"

namespace lumivane {

inline constexpr std::string_view kCodexBackupsFolderName = "backups";
inline constexpr std::string_view kCodexBackupMetadataFileName = "metadata.json";
inline constexpr std::string_view kCodexBackupContentFileName = "config.toml";
inline constexpr std::string_view kCodexBackupKindConfigure = "configure";
inline constexpr std::string_view kCodexBackupKindRestore = "restore";
// The new backup and the 9 newest others stay.
inline constexpr std::size_t kCodexBackupsKept = 10;
inline constexpr std::uint32_t kCodexBackupMode = 384;

// The other messages of a damaged backup are in store/backup_folders.h.
inline constexpr std::string_view kCodexBackupRecordMissingMessage = "备份记录不存在。";
inline constexpr std::string_view kCodexBackupChecksumMessage = "备份校验失败，已停止操作。";
inline constexpr std::string_view kCodexPruneWarningMessage = "配置已完成，但旧备份清理失败，请到历史备份中检查。";

// metadata.json, written in this key order.
struct CodexBackupMetadata {
  std::string id;
  std::string target;  // full path of the configuration file, as text
  std::string kind;    // "configure" or "restore" (also read: "switch", "switch-channel")
  std::string created;  // UTC "YYYY-MM-DDTHH:MM:SS.mmmZ"
  bool existed = false;
  std::string before_hash;  // "beforeHash": fingerprint of the replaced file
  std::string after_hash;   // "afterHash": fingerprint of what is written
  std::uint32_t mode = kCodexBackupMode;
  // "template": the change's TemplateIdentity; left out when absent.
  std::optional<Json> template_identity;
};

struct LoadedCodexBackup {
  CodexBackupMetadata metadata;
  FileContents content;  // absent when `existed` is false
};

struct CodexBackupOptions {
  const Clock* clock = &system_clock();
  TrashFunction trash = nullptr;
  // The file calls of the writes (and of a restore's reads); tests inject
  // faults here.
  const FileOps* ops = &posix_file_ops();
};

// The store folder: `data_dir`/backups.
std::filesystem::path codex_backups_folder(const std::filesystem::path& data_dir);

// Compact JSON in the table's order; fails when a text is not UTF-8.
Result<std::string> serialize_codex_backup_metadata(const CodexBackupMetadata& metadata);
// One JSON value (no BOM, no duplicate key); an object (unknown keys skipped,
// `template` optional, null = none) or an array of exactly nine values in
// order. Types strict, `mode` an integer in 0..2^32-1. Values unchecked.
// Any error is "备份记录损坏。".
Result<CodexBackupMetadata> parse_codex_backup_metadata(std::string_view bytes);

// `before`: the target's bytes (nullopt: there was no file); `after`: what the
// operation is about to write (nullopt: it removes the file). A null template
// counts as none. A failure may leave an incomplete folder, which never
// verifies; a later pruning removes it once it is old.
Result<CodexBackupMetadata> create_codex_backup(const std::filesystem::path& data_dir,
                                                const std::filesystem::path& target, const FileContents& before,
                                                const FileContents& after, std::string_view kind,
                                                const std::optional<Json>& template_identity,
                                                const CodexBackupOptions& options = {});

Result<LoadedCodexBackup> load_codex_backup(const std::filesystem::path& data_dir, std::string_view id);

// Rows {id, file, created, kind, existed, baseUrl, keepOfficialLogin} of every
// intact backup, newest first; entries that do not load are skipped. A store
// that cannot be enumerated (also a missing one) gives the file-access message.
Result<Json> list_codex_backups(const std::filesystem::path& data_dir);

// One such row, from a loaded backup and the summary of its content.
Json codex_backup_row(const LoadedCodexBackup& backup, const CodexBackupSummary& summary);

// Verifies, then moves the backup folder to the Trash ("无法移至废纸篓，
// 备份已保留。" when that fails; the folder stays).
Status trash_codex_backup(const std::filesystem::path& data_dir, std::string_view id,
                          const CodexBackupOptions& options = {});

// Never fails. Acts only when `answer` has a string `backupId`: removes the
// folders of backups a crash cut short (store/incomplete_backups.h), keeps the
// new backup and the 9 newest other backups, trashes the rest newest first; a
// failed listing or move stops and adds `warning` (kCodexPruneWarningMessage).
Json prune_codex_backups(Json answer, const std::filesystem::path& data_dir,
                         const CodexBackupOptions& options = {});

}  // namespace lumivane

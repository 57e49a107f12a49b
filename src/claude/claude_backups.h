// The Claude Code backup store. Each backup is a folder named by its id (a
// lower-case UUID) in the backups folder ("claude-backups" in the data
// folder), holding metadata.json (the ClaudeBackup record, compact JSON) and,
// when the settings file existed, settings.json with its bytes exactly.
//
// A backup counts only when it loads and verifies (record well formed, id
// equal to its folder, kind known, content fingerprint equal to `hash`):
// anything else is never listed, previewed, restored or pruned. Callers hold
// the Claude Code group mutex; nothing here keeps state.
//
//   serialize_claude_backup / deserialize_claude_backup  metadata.json
//   load_claude_backup      record + content, verified
//   check_claude_backup     load, result dropped
//   trash_claude_backup     check, then the whole folder to the Trash
//   preview_claude_backup   a row with `content` (the masked env summary)
//   list_claude_backups     rows without `content`, newest `created` first
//   prune_claude_backups    keep the new backup and the 9 newest others;
//                           remove folders a crash left incomplete
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "store/backup_folders.h"
#include "store/file_store.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

// The other messages of a damaged backup are in store/backup_folders.h.
inline constexpr std::string_view kBackupMissingMessage = "备份不存在。";
inline constexpr std::string_view kBackupChecksumMessage = "备份校验失败。";
inline constexpr std::string_view kClaudeBackupsUnreadableMessage = "无法读取备份。";

inline constexpr std::string_view kBackupMetadataFileName = "metadata.json";
inline constexpr std::string_view kClaudeBackupContentFileName = "settings.json";
// The new backup and this many older ones stay.
inline constexpr std::size_t kClaudeBackupsKept = 10;

struct ClaudeBackup {
  std::string id;
  std::string file;     // the settings path the backup belongs to
  std::string created;  // RFC 3339, UTC, offset +00:00
  std::string kind;     // "configure" or "restore"
  bool existed = false;
  std::string hash;  // fingerprint_contents of the bytes (or of "missing")
};

struct LoadedClaudeBackup {
  ClaudeBackup record;
  FileContents content;  // absent when `existed` is false
};

// Fails when `file` (or another text) is not valid UTF-8.
Result<std::string> serialize_claude_backup(const ClaudeBackup& backup);
// An object with the six keys (others skipped, none twice) or an array of the
// six values in order; the types are checked, the values are not.
Result<ClaudeBackup> deserialize_claude_backup(std::string_view bytes);

Result<LoadedClaudeBackup> load_claude_backup(const std::filesystem::path& backups_dir, std::string_view id);
Status check_claude_backup(const std::filesystem::path& backups_dir, std::string_view id);

Status trash_claude_backup(const std::filesystem::path& backups_dir, std::string_view id,
                           TrashFunction trash = nullptr);

// {id, file, created, kind, existed, baseUrl, model, keepOfficialLogin, content}
Result<Json> preview_claude_backup(const std::filesystem::path& backups_dir, std::string_view id);

// A JSON array of rows without `content`.
Result<Json> list_claude_backups(const std::filesystem::path& backups_dir);

// First removes the folders of backups a crash cut short
// (store/incomplete_backups.h). Stops at the first failure (the listing's or
// the Trash's message); the removals made before it stay.
Status prune_claude_backups(const std::filesystem::path& backups_dir, std::string_view new_id,
                            TrashFunction trash = nullptr);

}  // namespace lumivane

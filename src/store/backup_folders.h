// Folder mechanics shared by the backup stores (Codex and Claude Code): each
// backup is a folder named by its id inside one store folder. Each store keeps
// its own record format and messages; these take the messages to give.
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/file_store.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

// What both stores say of a backup that does not hold what it should.
inline constexpr std::string_view kBackupIdInvalidMessage = "备份编号无效。";
inline constexpr std::string_view kBackupFolderInvalidMessage = "备份目录无效。";
inline constexpr std::string_view kBackupRecordDamagedMessage = "备份记录损坏。";
inline constexpr std::string_view kBackupContentMissingMessage = "备份内容丢失。";
inline constexpr std::string_view kBackupTrashFailedMessage = "无法移至废纸篓，备份已保留。";

// How a folder is moved to the recycle bin; nullptr is the real Trash. Tests
// inject failures.
using TrashFunction = Status (*)(const std::filesystem::path&);

Status trash_backup_folder(TrashFunction trash, const std::filesystem::path& folder);

// A store folder or a backup folder must be a real directory:
// `missing_message` when it is absent or unreadable, `invalid_message` when it
// is anything else.
Status check_backup_folder(const std::filesystem::path& folder, std::string_view missing_message,
                           std::string_view invalid_message);

// What a store says when one of its backups does not hold what it should.
struct BackupLoadMessages {
  std::string_view invalid_id;      // not a canonical UUID
  std::string_view folder_missing;  // store or backup folder absent
  std::string_view folder_invalid;  // store or backup folder not a real directory
  std::string_view record_missing;  // no record file
  std::string_view content_missing; // the record says a file existed, its copy is gone
  std::string_view checksum;        // the copy does not match the record's hash
};

// The record file's text of backup `id` in `store`, after the id and both
// folders are checked.
Result<std::string> read_backup_record_text(const std::filesystem::path& store, std::string_view id,
                                            std::string_view record_file_name, const BackupLoadMessages& messages);

// The saved copy of the configuration (absent when there was no file), after
// its fingerprint is checked against `hash`.
Result<FileContents> read_backup_content(const std::filesystem::path& store, std::string_view id,
                                         std::string_view content_file_name, bool existed, std::string_view hash,
                                         const BackupLoadMessages& messages);

// The names in the store folder that are valid UTF-8 (no id is anything
// else); `unreadable_message` when the folder cannot be read to the end.
Result<std::vector<std::string>> list_backup_names(const std::filesystem::path& store,
                                                   std::string_view unreadable_message);

// The values of a backup record, in `keys` order, from an object with those
// keys (the keys past the first `required` may be missing: null pointers) or
// an array of exactly that many values; nullopt for anything else.
std::optional<std::vector<const Json*>> backup_record_values(const Json& record, std::span<const std::string_view> keys,
                                                             std::size_t required);

// Where one value of a record goes: a text or a flag.
using BackupRecordField = std::variant<std::string*, bool*>;

// Copies the first fields.size() values into the fields in order; false when
// a value is not of its field's type.
bool fill_backup_record_fields(std::span<const Json* const> values, std::initializer_list<BackupRecordField> fields);

// Newest `created` first by the text's bytes; rows without one last; stable.
void sort_backup_rows(Json& rows);

// The ids of sorted rows beyond the newest `kept`, counting `new_id` as kept
// first, in row order.
std::vector<std::string> backups_beyond_kept(const Json& rows, std::string_view new_id, std::size_t kept);

}  // namespace lumivane

// Folder mechanics shared by the backup stores (Codex and Claude Code): each
// backup is a folder named by its id inside one store folder. Each store keeps
// its own record format and messages; these take the messages to give.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace lumivane {

// How a folder is moved to the recycle bin; nullptr is the real Trash. Tests
// inject failures.
using TrashFunction = Status (*)(const std::filesystem::path&);

Status trash_backup_folder(TrashFunction trash, const std::filesystem::path& folder);

// A store folder or a backup folder must be a real directory:
// `missing_message` when it is absent or unreadable, `invalid_message` when it
// is anything else.
Status check_backup_folder(const std::filesystem::path& folder, std::string_view missing_message,
                           std::string_view invalid_message);

// The names in the store folder that are valid UTF-8 (no id is anything
// else); `unreadable_message` when the folder cannot be read to the end.
Result<std::vector<std::string>> list_backup_names(const std::filesystem::path& store,
                                                   std::string_view unreadable_message);

// The values of a backup record, in `keys` order, from an object with those
// keys (the keys past the first `required` may be missing: null pointers) or
// an array of exactly that many values; nullopt for anything else.
std::optional<std::vector<const Json*>> backup_record_values(const Json& record, std::span<const std::string_view> keys,
                                                             std::size_t required);

// Newest `created` first by the text's bytes; rows without one last; stable.
void sort_backup_rows(Json& rows);

// The ids of sorted rows beyond the newest `kept`, counting `new_id` as kept
// first, in row order.
std::vector<std::string> backups_beyond_kept(const Json& rows, std::string_view new_id, std::size_t kept);

}  // namespace lumivane

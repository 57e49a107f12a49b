/*
 * Finds, checks, reads and ranks backups that are kept as one folder per id inside a store folder.
 * No state is held between calls, and callers supply the messages. Loading has an order:
 * read_backup_record_text checks the id and both folders, backup_record_values and
 * fill_backup_record_fields turn a parsed record into fields, and read_backup_content relies on
 * the id having been checked already. Pruning has one too, since backups_beyond_kept takes the
 * rows as sort_backup_rows leaves them.
 */
#include "store/backup_folders.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "platform/links.h"
#include "platform/trash.h"
#include "support/utf8.h"
#include "support/uuid.h"

namespace lumivane {

namespace fs = std::filesystem;

Status trash_backup_folder(TrashFunction trash, const fs::path& folder) {
  return trash != nullptr ? trash(folder) : move_to_trash(folder);
}

Status check_backup_folder(const fs::path& folder, std::string_view missing_message,
                           std::string_view invalid_message) {
  Result<EntryKind> kind = entry_kind(folder);
  if (!kind || *kind == EntryKind::missing) return fail(std::string(missing_message));
  if (*kind != EntryKind::directory) return fail(std::string(invalid_message));
  return {};
}

// Filters on encoding only, so stray files and folders that are not named by an id are listed too.
Result<std::vector<std::string>> list_backup_names(const fs::path& store, std::string_view unreadable_message) {
  std::error_code error;
  fs::directory_iterator entries(store, error);
  if (error) return fail(std::string(unreadable_message));
  std::vector<std::string> names;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return fail(std::string(unreadable_message));
    std::string name = entries->path().filename().native();
    if (is_utf8(name)) names.push_back(std::move(name));
  }
  // A directory iterator that fails to advance becomes equal to the end iterator, so the loop
  // simply stops; this test tells a broken listing from a complete one.
  if (error) return fail(std::string(unreadable_message));
  return names;
}

// The pointers lead into `record`, which must outlive them unchanged.
std::optional<std::vector<const Json*>> backup_record_values(const Json& record, std::span<const std::string_view> keys,
                                                             std::size_t required) {
  std::vector<const Json*> values(keys.size(), nullptr);
  if (record.is_array()) {
    // Position is all that identifies an array's values, so optional ones cannot be left out: with
    // five keys and four required, an object with the first four passes but an array of four does
    // not.
    if (record.size() != keys.size()) return std::nullopt;
    for (std::size_t i = 0; i < keys.size(); ++i) values[i] = &record[i];
  } else if (record.is_object()) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      auto found = record.find(std::string(keys[i]));
      if (found != record.end()) {
        values[i] = &*found;
      } else if (i < required) {
        return std::nullopt;
      }
    }
  } else {
    return std::nullopt;
  }
  return values;
}

// Needs at least as many values as fields, none of them null among those. Fields are written as
// the walk goes, so after false the earlier ones already hold new values.
bool fill_backup_record_fields(std::span<const Json* const> values, std::initializer_list<BackupRecordField> fields) {
  const Json* const* value = values.data();
  for (const BackupRecordField& field : fields) {
    const Json& json = **value++;
    if (bool* const* flag = std::get_if<bool*>(&field)) {
      if (!json.is_boolean()) return false;
      **flag = json.get<bool>();
    } else {
      if (!json.is_string()) return false;
      *std::get<std::string*>(field) = json.get<std::string>();
    }
  }
  return true;
}

void sort_backup_rows(Json& rows) {
  if (!rows.is_array()) return;
  auto created = [](const Json& row) -> const std::string* {
    if (!row.is_object()) return nullptr;
    auto found = row.find("created");
    if (found == row.end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const Json& left, const Json& right) {
    const std::string* a = created(left);
    const std::string* b = created(right);
    // Two rows without a date compare as equal, which keeps the ordering valid for the sort: "a",
    // none, "b" becomes "b", "a", none.
    if (a == nullptr || b == nullptr) return a != nullptr && b == nullptr;
    // std::string compares as unsigned bytes (char_traits<char>::compare).
    return *a > *b;
  });
}

std::vector<std::string> backups_beyond_kept(const Json& rows, std::string_view new_id, std::size_t kept) {
  // The new id takes a slot before any row is seen. With `kept` 3, new id n and rows c, n, b, a,
  // the set grows to n, c, b and only a is returned.
  std::set<std::string, std::less<>> keep{std::string(new_id)};
  std::vector<std::string> beyond;
  for (const Json& row : rows) {
    std::string id = row["id"].get<std::string>();
    if (keep.contains(id)) continue;
    if (keep.size() < kept) {
      keep.insert(std::move(id));
      continue;
    }
    beyond.push_back(std::move(id));
  }
  return beyond;
}

Result<std::string> read_backup_record_text(const std::filesystem::path& store, std::string_view id,
                                            std::string_view record_file_name, const BackupLoadMessages& messages) {
  // The id becomes a path component below, and a canonical UUID can hold neither a separator nor
  // "..".
  if (!is_canonical_uuid(id)) return fail(std::string(messages.invalid_id));
  const std::filesystem::path folder = store / std::string(id);
  for (const std::filesystem::path& dir : {store, folder}) {
    if (Status ok = check_backup_folder(dir, messages.folder_missing, messages.folder_invalid); !ok) {
      return fail(ok.error());
    }
  }
  Result<FileContents> record = read_config_file(folder / std::string(record_file_name));
  if (!record) return fail(record.error());
  // The outer result tells a failed read, the inner optional an absent file.
  if (!*record) return fail(std::string(messages.record_missing));
  return std::move(**record);
}

Result<FileContents> read_backup_content(const std::filesystem::path& store, std::string_view id,
                                         std::string_view content_file_name, bool existed, std::string_view hash,
                                         const BackupLoadMessages& messages) {
  FileContents content;
  if (existed) {
    Result<FileContents> stored = read_config_file(store / std::string(id) / std::string(content_file_name));
    if (!stored) return fail(stored.error());
    if (!*stored) return fail(std::string(messages.content_missing));
    content = std::move(*stored);
  }
  // Without a file the content stays nullopt, so the record's hash must then be the fingerprint of
  // "missing".
  if (fingerprint_contents(content) != hash) return fail(std::string(messages.checksum));
  return content;
}

}  // namespace lumivane

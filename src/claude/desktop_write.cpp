#include "claude/desktop_write.h"

#include <sys/stat.h>

#include <system_error>

#include "platform/paths.h"
#include "rules/plain_directory.h"
#include "support/json_reader.h"
#include "support/uuid.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

Json text_or_null(const FileContents& contents) { return contents ? Json(*contents) : Json(nullptr); }

// The profile, the first of the four files, holds the key.
Status write_file(const DesktopChange& change, std::size_t i, std::string_view bytes, const FileOps& ops) {
  if (i == 0) return write_secret_file_atomically(change.paths[i], bytes, {.ops = &ops});
  return write_file_atomically(change.paths[i], bytes, {.ops = &ops});
}

// The file still holds what `expected` says (absent or these bytes).
Result<bool> holds(const fs::path& path, const FileContents& expected, const FileOps& ops) {
  auto current = read_config_file(path, ops);
  if (!current) return fail(current.error());
  return *current == expected;
}

Status create_parent_folder(const fs::path& path) {
  const fs::path parent = path.parent_path();
  if (parent.empty() || path.filename().empty()) return fail(std::string(kInvalidConfigPathMessage));
  std::error_code error;
  fs::create_directories(parent, error);
  struct stat status {};
  if (::stat(parent.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return fail(std::string(kDesktopFolderFailedMessage));
  }
  return {};
}

// Writes file i under the conflict check and reads it back; a file that does
// not read back as written is handled like a failed write. `replaced` tells
// whether the file was replaced before the failure.
Status write_one(const DesktopChange& change, std::size_t i, const DesktopWriteOptions& options, bool& replaced) {
  replaced = false;
  const fs::path& path = change.paths[i];
  auto unchanged = holds(path, change.before[i], *options.ops);
  if (!unchanged) return fail(unchanged.error());
  if (!*unchanged) return fail(std::string(kDesktopConfigChangedMessage));
  if (Status made = create_parent_folder(path); !made) return fail(made.error());
  if (Status written = write_file(change, i, change.after[i], *options.ops); !written) {
    return fail(written.error());
  }
  replaced = true;
  auto written = holds(path, change.after[i], *options.ops);
  if (!written) return fail(written.error());
  if (!*written) return fail(std::string(kDesktopConfigChangedMessage));
  return {};
}

// Puts file i back when it holds exactly what this change wrote; leaves
// anything else alone. False when it could not be put back.
bool revert_one(const DesktopChange& change, std::size_t i, const FileOps& ops) {
  const fs::path& path = change.paths[i];
  auto current = read_config_file(path, ops);
  if (!current) return false;
  if (*current == change.before[i]) return true;
  if (*current != FileContents(change.after[i])) return false;
  if (!change.before[i]) return ops.unlink(path.c_str()) == 0;
  return write_file(change, i, *change.before[i], ops).has_value();
}

}  // namespace

Result<std::string> serialize_desktop_change_record(const DesktopChange& change) {
  Json record = Json::object();
  record["paths"] = Json::array();
  record["before"] = Json::array();
  record["after"] = Json::array();
  for (std::size_t i = 0; i < 4; ++i) {
    record["paths"].push_back(change.paths[i].string());
    record["before"].push_back(text_or_null(change.before[i]));
    record["after"].push_back(change.after[i]);
  }
  auto text = dump_json(record, JsonStyle::compact);
  if (!text) return fail(std::string(kDesktopRecordFailedMessage));
  return text;
}

Result<fs::path> write_desktop_change(const DesktopChange& change, const fs::path& records_dir,
                                      const DesktopWriteOptions& options) {
  if (Status made = ensure_plain_directory(records_dir); !made) return fail(made.error());
  auto record = serialize_desktop_change_record(change);
  if (!record) return fail(record.error());
  const fs::path record_path = records_dir / (new_uuid_v4() + ".json");
  if (Status kept = write_secret_file_atomically(record_path, *record, {.ops = options.ops}); !kept) {
    return fail(kept.error());
  }

  for (std::size_t i = 0; i < 4; ++i) {
    if (options.before_write) options.before_write(i);
    bool replaced = false;
    Status written = write_one(change, i, options, replaced);
    if (written) continue;
    // Newest first; file i too when it was replaced but did not read back.
    bool all_back = true;
    for (std::size_t j = replaced ? i + 1 : i; j-- > 0;) all_back = revert_one(change, j, *options.ops) && all_back;
    if (!all_back) return fail(std::string(kDesktopPartialRollbackMessage));
    return fail(written.error());
  }
  return record_path;
}

Status apply_claude_desktop_config(const ClaudeDesktopPaths& paths, const DesktopConnection& connection,
                                   const ClaudeDesktopOptions& options, const std::optional<std::string>& revision,
                                   const DesktopWriteOptions& write) {
  auto change = plan_claude_desktop_config(paths, connection, options, revision, *write.ops);
  if (!change) return fail(change.error());
  auto written = write_desktop_change(*change, paths.records_dir, write);
  if (!written) return fail(written.error());
  return {};
}

}  // namespace lumivane

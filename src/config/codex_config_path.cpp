/*
 * Checks a selected path by name first, then by folder, then by a guarded read, so a refused name
 * never reaches the disk. Only the folder is made canonical and the name is joined back on, which
 * lets the file itself be missing. The content of that read is dropped and only its error counts,
 * so callers read the returned path again.
 */
#include "config/codex_config_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "platform/file_access.h"
#include "platform/paths.h"
#include "store/file_store.h"
#include "support/ascii.h"
#include "support/utf8.h"

namespace lumivane {

namespace fs = std::filesystem;

bool is_accepted_codex_config_name(std::string_view name) {
  if (name == kCodexConfigFileName) return true;
  if (name.size() <= kCodexProfileSuffix.size() || !name.ends_with(kCodexProfileSuffix)) return false;
  // The size test leaves at least one character here: "work.config.toml" has the stem "work",
  // while ".config.toml" alone was already refused. A dot in the stem fails.
  std::string_view stem = name.substr(0, name.size() - kCodexProfileSuffix.size());
  return std::all_of(stem.begin(), stem.end(), [](char c) { return is_ascii_alnum(c) || c == '_' || c == '-'; });
}

Result<fs::path> resolve_codex_config_path(const fs::path& default_config_path, const fs::path& selected) {
  const std::string name = selected.filename().string();
  if (name.empty() || name == "." || name == ".." ||
      !is_utf8(name)) {
    return fail(std::string(kInvalidConfigPathMessage));
  }
  if (!selected.is_absolute() || !is_accepted_codex_config_name(name)) {
    return fail(std::string(kChooseCodexConfigMessage));
  }

  const fs::path folder = selected.parent_path();
  fs::path resolved;
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0) {
    Result<fs::path> canonical = canonical_path(folder);
    if (!canonical) return fail(std::string(kFileAccessMessage));
    resolved = *canonical / name;
  } else if (selected == default_config_path) {
    // The missing folder has no canonical form yet, so its parent is resolved and the folder name
    // is appended.
    const fs::path folder_name = folder.filename();
    const fs::path grandparent = folder.parent_path();
    if (folder_name.empty() || grandparent.empty() || grandparent == folder) {
      return fail(std::string(kCodexConfigFolderInvalidMessage));
    }
    Result<fs::path> canonical = canonical_path(grandparent);
    if (!canonical) return fail(std::string(kFileAccessMessage));
    resolved = *canonical / folder_name / name;
  } else {
    return fail(std::string(kCodexConfigFolderMissingMessage));
  }

  Result<FileContents> verdict = read_config_file(resolved);
  if (!verdict) return fail(verdict.error());
  return resolved;
}

}  // namespace lumivane

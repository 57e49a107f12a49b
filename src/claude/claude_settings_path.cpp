/*
 * Decides whether a requested settings.json may be used and gives the path to use. The form of the
 * path is tested first, then the folder, then the file through a read whose content is dropped.
 */
#include "claude/claude_settings_path.h"

#include <sys/stat.h>

#include <string>

#include "platform/paths.h"
#include "store/file_store.h"

namespace lumivane {

namespace fs = std::filesystem;

Result<fs::path> resolve_claude_settings_path(const fs::path& default_settings_path, const fs::path& requested) {
  // Compared byte for byte, so Settings.json is refused.
  if (!requested.is_absolute() || requested.filename().native() != kClaudeSettingsFileName) {
    return fail(std::string(kChooseClaudeSettingsMessage));
  }
  const fs::path parent = requested.parent_path();
  if (parent.empty()) return fail(std::string(kInvalidConfigPathMessage));

  fs::path resolved;
  struct stat status {};
  if (::stat(parent.c_str(), &status) == 0) {
    // Only the folder is made canonical. The file name is put back as it was, so a link at
    // settings.json itself is not followed here and is left to the read below.
    Result<fs::path> canonical = canonical_path(parent);
    if (!canonical) return fail(std::string(kInvalidConfigPathMessage));
    resolved = *canonical / kClaudeSettingsFileName;
  } else if (requested == default_settings_path) {
    resolved = requested;
  } else {
    return fail(std::string(kClaudeSettingsFolderMissingMessage));
  }

  Result<FileContents> verdict = read_config_file(resolved);
  if (!verdict) return fail(verdict.error());
  return resolved;
}

}  // namespace lumivane

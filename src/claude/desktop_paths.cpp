/*
 * Works out the folders and the four configuration files of the Claude desktop app.
 * claude_desktop_app_data_folder picks the base folder, locate_claude_desktop_dirs searches it
 * once for the main and once for the third-party data folder, and list_claude_desktop_config_paths
 * derives the files from the result. Nothing is created here, so a returned path need not exist.
 */
#include "claude/desktop_paths.h"

#include <sys/stat.h>

#include <string>
#include <system_error>

#include "platform/known_folders.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAppConfigName = "claude_desktop_config.json";

bool is_directory_following_links(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool is_regular_file_following_links(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool is_candidate(const fs::path& entry, bool third_party) {
  const std::string name = entry.filename().string();
  if (name.size() < 6 || !name.starts_with("Claude")) return false;
  // The "-3p" mark must agree with the folder kind sought, so the two searches can never settle on
  // the same entry.
  if ((name.find("-3p") != std::string::npos) != third_party) return false;
  return is_directory_following_links(entry) && is_regular_file_following_links(entry / kAppConfigName);
}

}  // namespace

std::optional<fs::path> claude_desktop_app_data_folder(const Environment& env) {
  if (std::optional<std::string> local = env.get("LOCALAPPDATA")) {
    // A LOCALAPPDATA that is set but empty or relative gives no folder at all, rather than falling
    // back to another one.
    if (local->empty() || local->front() != '/') return std::nullopt;
    return fs::path(*local);
  }
  // APPDATA is removed from a copy, so it cannot steer the lookup and the caller's environment
  // stays as it was.
  Environment without_appdata = env;
  without_appdata.unset("APPDATA");
  return roaming_app_data_folder(without_appdata);
}

Result<ClaudeDesktopPaths> locate_claude_desktop_dirs(const std::optional<fs::path>& app_data,
                                                      const fs::path& program_folder) {
  ClaudeDesktopPaths paths;
  paths.records_dir = program_folder / "backups";
  if (!app_data) return fail(std::string(kNoLocalAppDataMessage));
  auto main_dir = find_claude_desktop_data_dir(*app_data, false);
  if (!main_dir) return fail(main_dir.error());
  auto third_party_dir = find_claude_desktop_data_dir(*app_data, true);
  if (!third_party_dir) return fail(third_party_dir.error());
  paths.main_dir = std::move(*main_dir);
  paths.third_party_dir = std::move(*third_party_dir);
  return paths;
}

Result<fs::path> find_claude_desktop_data_dir(const fs::path& app_data, bool third_party) {
  const fs::path fallback = app_data / (third_party ? "Claude-3p" : "Claude");
  // The standard name wins even without a config file in it; other "Claude..." folders are
  // considered only when it is absent.
  if (is_directory_following_links(fallback)) return fallback;
  struct stat status {};
  if (::stat(app_data.c_str(), &status) != 0) return fallback;

  std::error_code error;
  fs::directory_iterator listing(app_data, error);
  if (error) return fail(std::string(kAppDataUnreadableMessage));
  std::optional<fs::path> found;
  for (auto it = listing; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return fail(std::string(kAppDataUnreadableMessage));
    if (!is_candidate(it->path(), third_party)) continue;
    // Two matches are an error because picking one could mean editing the wrong folder's
    // configuration.
    if (found) return fail(std::string(kSeveralDesktopDataDirsMessage));
    found = it->path();
  }
  // A failed increment makes the iterator the end and leaves the loop, so the error has to be
  // tested again here; otherwise a partial listing would pass for a full one.
  if (error) return fail(std::string(kAppDataUnreadableMessage));
  return found.value_or(fallback);
}

std::array<fs::path, 4> list_claude_desktop_config_paths(const ClaudeDesktopPaths& paths) {
  const fs::path library = paths.third_party_dir / "configLibrary";
  // The order is fixed: library entry, library index, third-party config, main config. The last
  // two share a file name and differ only by folder.
  return {library / (std::string(kLibraryEntryId) + ".json"), library / "_meta.json",
          paths.third_party_dir / kAppConfigName, paths.main_dir / kAppConfigName};
}

}  // namespace lumivane

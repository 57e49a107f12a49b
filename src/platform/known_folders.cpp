/*
 * Resolves user folders purely from the given environment, without checking that they exist. Each
 * lookup takes the first variable holding an absolute path, then falls back to a fixed folder
 * below HOME, and gives nothing when that is unusable too.
 */
#include "platform/known_folders.h"

#include <string>
#include <string_view>

namespace lumivane {
namespace {

std::optional<std::filesystem::path> absolute_variable(const Environment& env,
                                                       std::string_view name) {
  std::optional<std::string> value = env.get(name);
  // An empty or relative value is treated like an unset one, so the result never depends on the
  // current folder.
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return std::filesystem::path(*value);
}

std::optional<std::filesystem::path> app_data_folder(const Environment& env,
                                                     std::string_view windows_name,
                                                     std::string_view xdg_name,
                                                     std::string_view home_relative) {
  // With LOCALAPPDATA="data", no XDG_DATA_HOME and HOME="/home/u", the first two steps yield
  // nothing and the result is /home/u/.local/share.
  if (auto folder = absolute_variable(env, windows_name)) return folder;
  if (auto folder = absolute_variable(env, xdg_name)) return folder;
  if (auto home = profile_folder(env)) return *home / home_relative;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> profile_folder(const Environment& env) {
  return absolute_variable(env, "HOME");
}

std::optional<std::filesystem::path> local_app_data_folder(const Environment& env) {
  return app_data_folder(env, "LOCALAPPDATA", "XDG_DATA_HOME", ".local/share");
}

// Differs from local_app_data_folder() in ignoring LOCALAPPDATA, so the two can name different
// folders.
std::optional<std::filesystem::path> user_data_folder(const Environment& env) {
  if (auto folder = absolute_variable(env, "XDG_DATA_HOME")) return folder;
  if (auto home = profile_folder(env)) return *home / ".local/share";
  return std::nullopt;
}

std::optional<std::filesystem::path> roaming_app_data_folder(const Environment& env) {
  return app_data_folder(env, "APPDATA", "XDG_CONFIG_HOME", ".config");
}

}  // namespace lumivane

// The known folders of the user, found from the environment: the profile is
// HOME; local application data is LOCALAPPDATA when it is set and absolute,
// else XDG_DATA_HOME (when absolute), else ~/.local/share; roaming
// application data is APPDATA, else XDG_CONFIG_HOME, else ~/.config. The
// freedesktop data folder (the Trash is in it) is XDG_DATA_HOME, else
// ~/.local/share.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/env.h"

namespace lumivane {

// None when HOME is unset, empty or not absolute.
std::optional<std::filesystem::path> profile_folder(const Environment& env);
// None when neither variable is usable and there is no profile folder.
std::optional<std::filesystem::path> local_app_data_folder(const Environment& env);
std::optional<std::filesystem::path> roaming_app_data_folder(const Environment& env);
std::optional<std::filesystem::path> user_data_folder(const Environment& env);

}  // namespace lumivane

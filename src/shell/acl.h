// Which of the shell's own commands ("plugin:…") the front end may call.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "support/result.h"

namespace lumivane::shell {

// The twelve granted commands, each to the window "main" on local pages.
inline constexpr std::array<std::string_view, 12> kGrantedBuiltinCommands = {
    "plugin:app|version",       "plugin:event|emit",         "plugin:event|emit_to",
    "plugin:event|listen",      "plugin:event|unlisten",     "plugin:process|restart",
    "plugin:resources|close",   "plugin:updater|check",      "plugin:updater|download",
    "plugin:updater|install",   "plugin:window|show",        "plugin:window|start_dragging",
};

inline constexpr std::string_view kGrantedWindow = "main";

struct Caller {
  bool local_origin = false;  // the page is one of the application's own
  std::string window;         // label of the calling window
};

bool is_builtin_command(std::string_view name);

// Allowed, or "Command <name> not allowed by ACL".
Status authorize_builtin(std::string_view name, const Caller& caller);

std::string not_found_message(std::string_view name);

}  // namespace lumivane::shell

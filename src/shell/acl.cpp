#include "shell/acl.h"

#include <algorithm>

namespace lumivane::shell {

bool is_builtin_command(std::string_view name) { return name.starts_with("plugin:"); }

Status authorize_builtin(std::string_view name, const Caller& caller) {
  bool granted = std::find(kGrantedBuiltinCommands.begin(), kGrantedBuiltinCommands.end(), name) !=
                 kGrantedBuiltinCommands.end();
  // The one window pattern, "main", has no wildcard: it matches that label only.
  if (granted && caller.local_origin && caller.window == kGrantedWindow) return {};
  return fail("Command " + std::string(name) + " not allowed by ACL");
}

std::string not_found_message(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace lumivane::shell

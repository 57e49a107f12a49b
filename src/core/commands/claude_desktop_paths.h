// The Claude desktop app's folders for this run's environment, and the
// record types the Claude desktop services take.
#pragma once

#include "claude/desktop_paths.h"
#include "claude/desktop_documents.h"
#include "core/app_state.h"
#include "core/arguments.h"
#include "platform/env.h"

namespace lumivane::commands {

inline Result<ClaudeDesktopPaths> locate_claude_desktop_paths(const AppState& state) {
  return locate_claude_desktop_dirs(claude_desktop_app_data_folder(Environment::current()), state.claude_desktop_dir);
}

inline DesktopConnection desktop_connection(const Connection& connection) {
  return {connection.base_url, connection.api_key, connection.model};
}

}  // namespace lumivane::commands

/*
 * Answers the Claude desktop app's status, holding the desktop mutex from before its folders are
 * located until the files have been read.
 */
#include "claude/desktop_status.h"
#include "core/commands/claude_desktop_paths.h"
#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> claude_desktop_status(AppState& state) {
  auto files = lock_state(state.claude_desktop);
  if (!files) return fail(files.error());
  auto paths = locate_claude_desktop_paths(state);
  if (!paths) return fail(paths.error());
  return read_claude_desktop_status(*paths);
}

}  // namespace lumivane::commands

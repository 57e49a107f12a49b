/*
 * Writes a connection and its options to the Claude desktop app's files, then answers the status
 * read back from them. One hold of the desktop mutex covers both, so no other command using that
 * mutex can change the files between the write and the answer.
 */
#include "claude/desktop_status.h"
#include "claude/desktop_write.h"
#include "core/commands/claude_desktop_paths.h"
#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> configure_claude_desktop(AppState& state, const Connection& connection,
                                      const ClaudeDesktopOptions& options, const std::optional<std::string>& revision) {
  auto files = lock_state(state.claude_desktop);
  if (!files) return fail(files.error());
  auto paths = locate_claude_desktop_paths(state);
  if (!paths) return fail(paths.error());
  if (Status applied = apply_claude_desktop_config(*paths, desktop_connection(connection), options, revision);
      !applied) {
    return fail(applied.error());
  }
  return read_claude_desktop_status(*paths);
}

}  // namespace lumivane::commands

/*
 * Routes a configuration write by tool: Claude has its own branch, and every other value goes down
 * the Codex road.
 */
#include "core/commands/commands.h"
#include "core/commands/configure_claude.h"
#include "core/commands/configure_codex.h"

namespace lumivane::commands {

Result<Json> configure(AppState& state, const ConfigureArgs& args) {
  if (args.tool == Tool::claude) return configure_claude(state, args);
  return configure_codex(state, args);
}

}  // namespace lumivane::commands

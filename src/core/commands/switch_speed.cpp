/*
 * Sets the Codex speed under the Codex mutex; Claude is refused before a lock is taken.
 */
#include "config/codex_switches.h"
#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> switch_speed(AppState& state, Tool tool, Speed speed) {
  if (tool == Tool::claude) return fail("Claude Code 不支持此速度切换。");
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  return switch_codex_speed(**codex, speed);
}

}  // namespace lumivane::commands

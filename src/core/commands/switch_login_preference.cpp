/*
 * Turns the Codex login preference on or off under the Codex mutex; Claude is refused before a
 * lock is taken.
 */
#include "config/codex_switches.h"
#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> switch_login_preference(AppState& state, Tool tool, bool enabled) {
  if (tool == Tool::claude) return fail("Claude Code 不支持此登录设置。");
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  return switch_codex_login_preference(**codex, enabled);
}

}  // namespace lumivane::commands

/*
 * Sets whether Codex may use WebSockets, under the Codex mutex; Claude is refused before a lock is
 * taken.
 */
#include "config/codex_switches.h"
#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> switch_transport(AppState& state, Tool tool, bool supports_websockets) {
  if (tool == Tool::claude) return fail("Claude Code 不支持此传输协议切换。");
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  return switch_codex_transport(**codex, supports_websockets);
}

}  // namespace lumivane::commands

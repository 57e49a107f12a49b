/*
 * Resolves the Codex templates again, forced and adopting the latest, under the runtime lock
 * throughout; Claude is refused first.
 */
#include "core/commands/commands.h"

#include "config/matching.h"

namespace lumivane::commands {

Result<Json> update_template(AppState& state, Tool tool) {
  if (tool == Tool::claude) return fail("Claude Code 使用内置映射。");
  auto runtime = state.runtime.lock();
  return resolve_codex_templates(*runtime, std::nullopt, /*force=*/true, /*adopt_latest=*/true,
                                 default_template_run_host(*runtime));
}

}  // namespace lumivane::commands

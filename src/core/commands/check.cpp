#include "core/commands/commands.h"

#include "config/matching.h"
#include "config/runtime_detection.h"

namespace lumivane::commands {

Result<Json> check(AppState& state, Tool tool, const std::optional<Selection>& selection, bool force) {
  // Claude Code has one fixed template; only its version is probed, without
  // the operation lock.
  if (tool == Tool::claude) return claude_code_check_answer(detect_claude_code(default_detection_host()));
  auto runtime = state.runtime.lock();
  return resolve_codex_templates(*runtime, selection, force, /*adopt_latest=*/false,
                                 default_template_run_host(*runtime));
}

}  // namespace lumivane::commands

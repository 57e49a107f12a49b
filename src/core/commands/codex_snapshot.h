// The selected Codex configuration's snapshot, taken under the group's lock
// and released at once, for commands that wait on something else before
// they compare it again.
#pragma once

#include "config/codex_plan.h"
#include "core/app_state.h"

namespace lumivane::commands {

inline Result<ConfigSnapshot> snapshot_selected_codex_config(AppState& state) {
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  return snapshot_codex_config(**codex);
}

}  // namespace lumivane::commands

// The confirmation that `restore` and `delete_backup` ask for, with no state
// lock held. A dialog closed without a choice counts as the cancel button.
#pragma once

#include "core/app_state.h"
#include "support/json.h"

namespace lumivane::commands {

inline bool user_confirmed(AppState& state, ConfirmDialog dialog) {
  return state.dialogs.confirm(dialog).value_or(false);
}

inline Json canceled_answer() { return Json{{"canceled", true}}; }

}  // namespace lumivane::commands

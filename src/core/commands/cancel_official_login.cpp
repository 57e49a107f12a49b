#include "core/commands/commands.h"

namespace lumivane::commands {

// Asks a running sign-in to stop waiting; nothing to do when none runs.
Result<Json> cancel_official_login(AppState& state) {
  auto cancel = lock_state(state.sign_in_cancel);
  if (!cancel) return fail(cancel.error());
  const std::shared_ptr<CancelSignal>& running = **cancel;
  if (running) running->request_stop();
  return Json(nullptr);
}

}  // namespace lumivane::commands

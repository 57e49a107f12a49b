#include "core/commands/commands.h"

namespace lumivane::commands {

// Only an accepted link names a tab; a refused one is read by `incoming`.
Result<Json> incoming_tool(AppState& state) {
  auto incoming = lock_incoming_state(state.incoming);
  if (!incoming) return fail(incoming.error());
  const std::optional<IncomingLink>& pending = (*incoming)->pending;
  if (!pending || !pending->connection) return Json();
  return Json(pending->target);
}

}  // namespace lumivane::commands

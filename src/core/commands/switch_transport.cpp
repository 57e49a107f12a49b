#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> switch_transport(AppState& state, Tool tool, bool supports_websockets) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

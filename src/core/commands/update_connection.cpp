#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> update_connection(AppState& state, Tool tool, const ConnectionUpdate& update) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> incoming_tool(AppState& state) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

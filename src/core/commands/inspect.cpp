#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> inspect(AppState& state, Tool tool) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> switch_speed(AppState& state, Tool tool, Speed speed) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

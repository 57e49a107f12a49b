#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> switch_login_preference(AppState& state, Tool tool, bool enabled) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

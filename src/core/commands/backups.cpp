#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> backups(AppState& state, Tool tool) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

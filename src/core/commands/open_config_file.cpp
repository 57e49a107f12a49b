#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> open_config_file(AppState& state, Tool tool) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> switch_channel(AppState& state, Tool tool, const std::string& channel) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> quota(AppState& state, Tool tool, const std::string& channel) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

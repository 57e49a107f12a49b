#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> restore(AppState& state, Tool tool, const std::string& id) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

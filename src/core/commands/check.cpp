#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> check(AppState& state, Tool tool, const std::optional<Selection>& selection, bool force) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

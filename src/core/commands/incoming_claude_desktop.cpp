#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> incoming_claude_desktop(AppState& state) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> open_claude_installer(AppState& state) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

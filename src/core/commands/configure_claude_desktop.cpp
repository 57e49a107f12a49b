#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> configure_claude_desktop(AppState& state, const Connection& connection, const ClaudeDesktopOptions& options) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

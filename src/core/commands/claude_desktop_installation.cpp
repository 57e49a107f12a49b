#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> claude_desktop_installation(AppState& state) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> official_login_status(AppState& state) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

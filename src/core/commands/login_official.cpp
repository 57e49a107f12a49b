#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> login_official(AppState& state) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

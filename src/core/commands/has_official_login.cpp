#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> has_official_login(AppState& state) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

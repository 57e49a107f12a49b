#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> incoming(AppState& state, Tool tool, bool keep_official_login) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

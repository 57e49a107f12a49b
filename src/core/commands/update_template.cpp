#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> update_template(AppState& state, Tool tool) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

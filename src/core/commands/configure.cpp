#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> configure(AppState& state, const ConfigureArgs& args) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

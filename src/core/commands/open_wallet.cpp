#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> open_wallet(AppState& state) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

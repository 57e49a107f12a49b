#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> measure_api_addresses(AppState& state) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

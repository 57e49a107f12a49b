#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> windows_diagnostics(AppState& state, const std::string& base_url) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

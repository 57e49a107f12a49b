#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> backup_preview(AppState& state, const std::string& id, Tool tool) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

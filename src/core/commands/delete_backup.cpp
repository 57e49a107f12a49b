#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> delete_backup(AppState& state, Tool tool, const std::string& id) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

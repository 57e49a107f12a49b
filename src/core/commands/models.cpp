#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> models(AppState& state, Tool tool, const std::string& api_key, const std::string& base_url) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> check_github_update(AppState& state, const std::optional<std::string>& expected_version) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

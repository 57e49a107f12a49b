#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> open_chatgpt_installer(AppState& state, std::optional<bool> direct_download) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands

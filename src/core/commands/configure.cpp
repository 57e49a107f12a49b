#include "core/commands/commands.h"
#include "core/commands/configure_claude.h"

namespace lumivane::commands {

Result<Json> configure(AppState& state, const ConfigureArgs& args) {
  if (args.tool == Tool::claude) return configure_claude(state, args);
  return fail(kNotBuiltMessage);
}

}  // namespace lumivane::commands

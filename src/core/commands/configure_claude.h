// The Claude Code road of `configure`: under the deep-link intake mutex and
// the Claude Code group mutex (in that order), no operation lock.
#pragma once

#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> configure_claude(AppState& state, const ConfigureArgs& args);

}  // namespace lumivane::commands

// The Claude Code road of `configure`: under the deep-link intake mutex and
// the Claude Code group mutex (in that order), no operation lock.
#pragma once

#include "claude/claude_settings.h"
#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> configure_claude(AppState& state, const ConfigureArgs& args);

// The write both `configure` and `incoming` end in: the caller already holds
// the intake mutex; this takes the Claude Code group for the write.
Result<Json> write_claude_connection(AppState& state, const ClaudeEnvConnection& connection,
                                     const ClaudeTierModels& tiers, const std::optional<std::string>& revision);

}  // namespace lumivane::commands

// The Claude Code group's paths as the Claude Code services take them.
#pragma once

#include "claude/claude_code_write.h"
#include "claude/claude_settings.h"
#include "core/app_state.h"
#include "core/arguments.h"

namespace lumivane::commands {

inline ClaudeCodePaths claude_code_paths(const ClaudeState& claude) {
  return {claude.backups_dir, claude.default_settings_path, claude.selected_settings_path};
}

inline ClaudeTierModels claude_tier_models(const std::optional<Mapping>& mapping) {
  if (!mapping) return {};
  return {mapping->opus, mapping->sonnet, mapping->haiku};
}

}  // namespace lumivane::commands

// A scratch home for the Claude Code tests: settings.json at its default
// place under .claude, the backup store under data, HOME pointed here.
#pragma once

#include <filesystem>

#include "claude/claude_code_write.h"
#include "common/temp_dir.h"
#include "common/use_home.h"

namespace lumivane::testing {

struct ClaudeHome {
  TempDir temp;
  std::filesystem::path root = std::filesystem::canonical(temp.path());
  ClaudeCodePaths paths{root / "data/claude-backups", root / ".claude/settings.json", root / ".claude/settings.json"};
  std::filesystem::path settings = paths.default_settings_path;

  ClaudeHome() { use_home(root); }
};

}  // namespace lumivane::testing

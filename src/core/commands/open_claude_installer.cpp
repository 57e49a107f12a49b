/*
 * Opens the Claude Code guide through the shell and answers JSON null, or passes on the error.
 */
#include "core/commands/commands.h"
#include "network/windows_installer.h"

namespace lumivane::commands {

Result<Json> open_claude_installer(AppState&) {
  if (auto opened = open_url_with_shell(claude_code_guide_url(), kClaudeGuideOpenFailed); !opened) {
    return fail(opened.error());
  }
  return Json(nullptr);
}

}  // namespace lumivane::commands

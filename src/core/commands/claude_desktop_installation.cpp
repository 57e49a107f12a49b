/*
 * Looks for the Claude desktop app through the default detection host and answers what was found
 * as JSON, tagged with the platform's name.
 */
#include "claude/desktop_installation.h"
#include "core/commands/commands.h"
#include "platform/platform_name.h"

namespace lumivane::commands {

Result<Json> claude_desktop_installation(AppState& state) {
  auto found = detect_claude_desktop(default_desktop_detection_host());
  if (!found) return fail(found.error());
  return desktop_installation_to_json(*found, kPlatformName);
}

}  // namespace lumivane::commands

/*
 * Opens the mirror's latest Windows x64 download of Claude desktop; the failure message includes
 * the URL for opening by hand.
 */
#include "core/commands/commands.h"
#include "platform/open_url.h"
#include "support/build_settings.h"

namespace lumivane::commands {

Result<Json> open_claude_desktop_installer(AppState& state) {
  const std::string url = LUMIVANE_CLAUDE_DESKTOP_MIRROR "/latest/win-x64";
  if (!open_url(url)) return fail("无法打开 Claude 桌面版下载链接，请访问 " + url + "。");
  return Json();
}

}  // namespace lumivane::commands

/*
 * Opens the vendor site's redirect to the latest offline Windows x64 installer; the failure
 * message includes the URL for opening by hand.
 */
#include "core/commands/commands.h"
#include "platform/open_url.h"
#include "support/build_settings.h"

namespace lumivane::commands {

Result<Json> open_claude_desktop_offline_installer(AppState& state) {
  const std::string url = LUMIVANE_CLAUDE_VENDOR_SITE "/api/desktop/win32/x64/offline/latest/redirect";
  if (!open_url(url)) return fail("无法打开 Claude 官方离线安装包，请访问 " + url + "。");
  return Json();
}

}  // namespace lumivane::commands

/*
 * Opens the wallet page through the shell and answers JSON null, or passes on the error.
 */
#include "core/commands/commands.h"
#include "network/windows_installer.h"

namespace lumivane::commands {

Result<Json> open_wallet(AppState&) {
  if (auto opened = open_url_with_shell(wallet_url(), kWalletOpenFailed); !opened) return fail(opened.error());
  return Json(nullptr);
}

}  // namespace lumivane::commands

/*
 * Opens the ChatGPT installer using the current environment, treating an unset direct_download as
 * false, and answers JSON null on success.
 */
#include "core/commands/commands.h"
#include "network/windows_installer.h"
#include "platform/env.h"

namespace lumivane::commands {

Result<Json> open_chatgpt_installer(AppState&, std::optional<bool> direct_download) {
  auto opened = lumivane::open_chatgpt_installer(Environment::current(), direct_download.value_or(false));
  if (!opened) return fail(opened.error());
  return Json(nullptr);
}

}  // namespace lumivane::commands

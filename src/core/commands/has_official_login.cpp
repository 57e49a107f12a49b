/*
 * Answers whether the stored Codex login holds ChatGPT credentials; missing login data counts as
 * no, while a failed lock is an error.
 */
#include "config/official_auth.h"
#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> has_official_login(AppState& state) {
  std::optional<Json> auth;
  {
    auto codex = lock_state(state.codex);
    if (!codex) return fail(codex.error());
    auth = read_codex_auth_json((*codex)->selected_config_path);
  }
  return Json(auth.has_value() && has_chatgpt_credentials(*auth));
}

}  // namespace lumivane::commands

/*
 * Reports the Codex sign-in status and whether a Codex able to log in was found. The verdict
 * starts from the stored auth file and is replaced by the tool's own report when the probe gives
 * one. The config must still match the first snapshot at the end, or the answer is an error.
 */
#include "config/codex_plan.h"
#include "config/official_auth.h"
#include "config/official_login.h"
#include "core/commands/codex_snapshot.h"
#include "core/commands/commands.h"
#include "platform/hidden_command.h"

namespace lumivane::commands {
namespace {

// What the Codex tool itself reports; none when the probe cannot tell.
std::optional<std::string> probe_login_status(const std::string& executable, const ConfigSnapshot& snapshot) {
  auto command = build_codex_login_command(executable, snapshot.selected_config_path, /*status=*/true);
  if (!command) return std::nullopt;
  HiddenOutcome probe = run_hidden_process({command->program, command->arguments, command->environment,
                                            kLoginStatusLimit, HiddenCapture::output_and_errors, nullptr});
  // A timeout or failed start says nothing about the sign-in, so the file's verdict stands. A
  // non-zero exit is still an answer, as the code goes into the verdict.
  if (probe.end != HiddenEnd::exited) return std::nullopt;
  return login_status_verdict(probe.errors, probe.output, probe.exit_code);
}

}  // namespace

Result<Json> official_login_status(AppState& state) {
  Result<ConfigSnapshot> snapshot = snapshot_selected_codex_config(state);
  if (!snapshot) return fail(snapshot.error());

  std::string verdict = auth_file_verdict(read_codex_auth_json(snapshot->selected_config_path));
  const std::optional<std::string> executable = find_login_capable_codex(default_detection_host());
  if (executable) {
    if (auto reported = probe_login_status(*executable, *snapshot)) verdict = std::move(*reported);
  }

  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  if (auto same = ensure_config_unchanged(**codex, *snapshot); !same) return fail(same.error());
  return Json{{"status", verdict}, {"canLogin", executable.has_value()}};
}

}  // namespace lumivane::commands

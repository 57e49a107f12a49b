/*
 * Switches the Codex channel and, after a switch to "api", starts a background refresh of the
 * model catalog. The switch and the refresh inputs share one hold of the Codex mutex, so no other
 * holder can change the state between them. The task is spawned after the release because it takes
 * that mutex itself.
 */
#include <optional>
#include <utility>

#include "config/codex_plan.h"
#include "config/codex_switches.h"
#include "core/commands/commands.h"
#include "core/commands/refresh_channel_catalog.h"

namespace lumivane::commands {
namespace {

// What the refresh starts from, settled under the Codex group.
struct RefreshInputs {
  Connection connection;
  ConfigSnapshot snapshot;
};

Result<Json> switch_under_lock(AppState& state, const std::string& channel, std::optional<RefreshInputs>& refresh) {
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  auto answer = switch_codex_channel(**codex, channel);
  // Other channels and failed switches leave refresh empty, which is how the caller knows not to
  // start a task.
  if (!answer || channel != "api") return answer;
  // A written channel stays written even when these fail.
  auto relay = check_relay_key_configured(**codex);
  if (!relay) return fail(relay.error());
  auto snapshot = snapshot_codex_config(**codex);
  if (!snapshot) return fail(snapshot.error());
  refresh = RefreshInputs{std::move(*relay), std::move(*snapshot)};
  return answer;
}

}  // namespace

Result<Json> switch_channel(AppState& state, Tool tool, const std::string& channel) {
  if (tool == Tool::claude) return fail("Claude Code 不支持此通道切换。");
  std::optional<RefreshInputs> refresh;
  auto answer = switch_under_lock(state, channel, refresh);
  if (answer && refresh) start_channel_catalog_refresh(state, std::move(refresh->connection), std::move(refresh->snapshot));
  return answer;
}

}  // namespace lumivane::commands

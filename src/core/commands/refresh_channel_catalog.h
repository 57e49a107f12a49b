// The background refresh of the relay channel's model catalog that a switch
// to "api" starts: native discovery or the relay's model list, for the
// runtime the user selected, through a plan applied without a backup. Its
// outcome reaches nobody; the front end sees the effect on its next inspect.
#pragma once

#include "config/codex_plan.h"
#include "core/app_state.h"
#include "core/arguments.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane::commands {

inline constexpr std::string_view kSelectionChangedMessage = "所选 Codex 版本已变化，请重新刷新。";

// Runs as a task of the state's runner, which the state outlives.
void start_channel_catalog_refresh(AppState& state, Connection connection, ConfigSnapshot snapshot);

// One pass; the outcome ({file, changed[, native]} or a message).
Result<Json> refresh_channel_catalog(AppState& state, const Connection& connection, const ConfigSnapshot& snapshot);

}  // namespace lumivane::commands

// The pieces of the background catalog refresh after a switch to the relay
// channel: a plan that points the file at the relay provider (to be amended
// with a catalog and applied without a backup), and the test whether the
// catalog on disk already equals a fetched model list. Callers hold the Codex
// group mutex.
#pragma once

#include <string>
#include <string_view>

#include "config/codex_records.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kRefreshProfileMessage = "请先选择对应的 profile 配置文件。";

// Stores a plan of the selected file with `model_provider` = "custom"; its id.
Result<std::string> plan_catalog_refresh(CodexState& codex);

// True when the file points at the program's catalog file, native discovery
// is not in force, and that file holds `model_list` (members in any order).
Result<bool> is_relay_catalog_current(const CodexState& codex, const Json& model_list);

}  // namespace lumivane

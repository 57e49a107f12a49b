// The connection summary of the selected tool's configuration file, read
// afresh: the answer of `inspect`, and of `update_connection` and `choose`
// after their change. Takes the tool's group mutex for the one read.
#pragma once

#include "core/app_state.h"
#include "core/arguments.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane::commands {

Result<Json> inspect_connection(AppState& state, Tool tool);

}  // namespace lumivane::commands

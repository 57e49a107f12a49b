#include "core/commands/commands.h"
#include "network/latency.h"

namespace lumivane::commands {

// Takes no lock: the probes touch no state.
Result<Json> measure_api_addresses(AppState&) { return lumivane::measure_api_addresses(); }

}  // namespace lumivane::commands

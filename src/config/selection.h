// Which detected (or hand-entered) runtimes a configuration is made for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/runtime_records.h"
#include "support/result.h"

namespace lumivane {

// The candidate runtimes of a selection, as copies; or why it is refused.
Result<std::vector<Installation>> resolve_selection(const std::vector<Installation>& installations,
                                                    const Selection& selection);

// The runtime version sent with model-list requests: the first "cli"
// candidate's version, else the first version of any kind.
std::optional<std::string> pick_model_client_version(const std::vector<Installation>& candidates);

}  // namespace lumivane

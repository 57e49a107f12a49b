// The deep-link intake: every link that reaches the program (at start, from
// a second instance, or while it runs) goes through handle_deep_link on the
// thread that received it.
#pragma once

#include <string_view>

#include "core/app_state.h"

namespace lumivane {

void handle_deep_link(AppState& state, std::string_view link);

}  // namespace lumivane

// The question asked before a configuration link is written: a web page can
// open such a link on its own, and the relay it names would see every prompt
// of the configured tool. The key never appears in it.
#pragma once

#include <string_view>

#include "core/app_state.h"
#include "core/host.h"

namespace lumivane {

// `tool_label` is the product name shown to the user ("Codex").
ConfirmDialog deep_link_confirmation(std::string_view tool_label, const IncomingConnection& connection);

}  // namespace lumivane

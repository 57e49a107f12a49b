// The question asked before a configuration link is written: a web page can
// open such a link on its own, and the relay it names would see every prompt
// of the configured tool. It names the relay's origin with its scheme and
// warns when the key would travel in clear. The key never appears in it.
#pragma once

#include <string_view>

#include "core/app_state.h"
#include "core/host.h"

namespace lumivane {

// The line added for a relay reached over plain http.
inline constexpr std::string_view kPlainHttpWarning = "此地址使用 HTTP，API 密钥将以明文传输。";

// `tool_label` is the product name shown to the user ("Codex").
ConfirmDialog deep_link_confirmation(std::string_view tool_label, const IncomingConnection& connection);

}  // namespace lumivane

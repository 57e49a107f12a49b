// The script injected at document start into the application's pages: it
// defines window.__LUMIVANE__ (invoke, listen, unlisten, Channel) and hands
// the page the relay origins the back end measures (`relay`), so both sides
// read them from the one build setting.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/json.h"
#include "support/result.h"

namespace lumivane::shell {

// Name of the script-message handler the bridge posts to.
inline constexpr std::string_view kBridgeHandler = "lumivane";

std::string bridge_script(std::span<const std::string> relay_origins, std::string_view service_origin);

// The script that hands one message to a page's channel.
std::string channel_delivery_script(int64_t channel, const Json& message);

// The text the page's invoke() receives as the reply.
std::string reply_text(const Result<Json>& result);

}  // namespace lumivane::shell

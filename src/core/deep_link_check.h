// The strict reading of one configuration link
// ("lumivane://configure/<codex|claude|claude-desktop>?preset=..&base_url=..
// &model=..&api_key=.."). Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/app_state.h"

namespace lumivane {

inline constexpr std::size_t kMaxDeepLinkBytes = 8192;
inline constexpr const char* kInvalidDeepLinkMessage = "配置链接无效，请从网站重新打开。";

// The pending-slot content the link stands for: an accepted link, a refused
// one (its connection holds the message; target ""), or nothing for a link
// without query pairs. Checks run in a fixed order; the first failure wins.
std::optional<IncomingLink> check_deep_link(std::string_view link);

}  // namespace lumivane

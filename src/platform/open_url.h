// Opens a web page in the user's default handler without a shell and without
// waiting for it: GIO's default handler for the address's scheme, else
// xdg-open started by its absolute path with the address as its one
// argument. The address is never read by a shell.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace lumivane {

inline constexpr const char* kXdgOpenPath = "/usr/bin/xdg-open";

// Fails only when neither launcher could be started; callers answer with
// their own message.
Status open_url(std::string_view url, const std::string& fallback_program = kXdgOpenPath);

}  // namespace lumivane

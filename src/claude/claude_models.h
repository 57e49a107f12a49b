// The relay's model list in the style of the Anthropic API, for Claude Code
// and the Claude desktop app.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace lumivane {

// GET <claude base>/v1/models with x-api-key and anthropic-version over a
// fresh client that permits http. Gives the `data` entries' ids in order
// without duplicates; one bad id fails the list.
Result<std::vector<std::string>> fetch_claude_models(std::string_view base_url, std::string_view api_key);

}  // namespace lumivane

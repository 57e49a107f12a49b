// The official sign-in's credentials file, `auth.json` beside the selected
// Codex configuration. Only the presence of credentials is ever reported: no
// value read here leaves this unit.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "support/json.h"

namespace lumivane {

inline constexpr std::size_t kAuthJsonLimit = 1'048'576;

// The parsed file, or none when it is missing, not a regular file (a link or
// folder), unreadable, larger than the limit or not JSON. Never a message.
std::optional<Json> read_codex_auth_json(const std::filesystem::path& config_path);

// Whether the value holds ChatGPT sign-in credentials (see auth_mode rules).
bool has_chatgpt_credentials(const Json& auth);

// Whether `object` has `key` as a text that is not blank once Unicode white
// space is trimmed: what every reader of auth.json takes as present.
bool has_auth_text(const Json& object, std::string_view key);

}  // namespace lumivane

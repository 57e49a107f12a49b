// Version texts: runtime, client and template versions, and desktop app versions;
// also the path-text rules that runtime detection names its finds with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/version_text.h"  // is_valid_version_text

namespace lumivane {

// The desktop app's own versions: 3 or 4 dot-separated numbers, padded to 4.
using AppVersion = std::array<std::uint64_t, 4>;
std::optional<AppVersion> parse_app_version(std::string_view text);

// "codex-cli 0.56.0\n" -> "0.56.0"; anything else -> none.
std::optional<std::string> parse_codex_version_output(std::string_view output);

// The 21 places a native codex.exe may sit behind an npm install in `folder`.
std::vector<std::string> find_npm_codex_executables(std::string_view folder);

// The same for npm's Linux layout under a global prefix: prefix/bin/codex,
// then the native binaries of the platform packages.
std::vector<std::string> find_npm_codex_executables_in_prefix(std::string_view prefix);

// Joins with one separator unless `left` already ends in one; the relative
// part keeps its own slashes.
std::string join_path_text(std::string_view left, std::string_view relative);

// Component-wise equality: either slash separates, "." components are ignored.
bool same_path_components(std::string_view a, std::string_view b);

}  // namespace lumivane

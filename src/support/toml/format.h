// How new keys and values are written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumivane::toml::detail {

// A basic string with the minimal escapes; other characters stay raw UTF-8.
std::string format_string(std::string_view text);
// A bare key where allowed, else a basic string.
std::string format_key(std::string_view key);
// Keys joined by ".".
std::string format_dotted_key(const std::vector<std::string>& keys);

}  // namespace lumivane::toml::detail

// validate_api_key: the one rule for relay API keys, shared by every tool.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kInvalidApiKeyMessage = "请提供有效的 API 密钥";
// No key was given and none is kept for the address asked for.
inline constexpr std::string_view kKeyForThisAddressMessage = "请输入此地址对应的密钥。";

// Trims Unicode white space from both ends, then requires the prefix "sk-",
// 15 to 515 bytes in all, only ASCII letters, digits, "-" and "_" after the
// prefix, and not the documentation's placeholder key
// (LUMIVANE_PLACEHOLDER_API_KEY). Gives the trimmed key; callers store and
// send that, never their input.
Result<std::string> validate_api_key(std::string_view text);

}  // namespace lumivane

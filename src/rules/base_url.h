// The relay API base-URL rule: every address is checked and brought to one
// canonical form before it is stored, compared or used for a request.
//
//   normalize_api_base_url(text) -> Result<std::string>
//       At most 2048 bytes as given; Unicode white space trimmed at both ends;
//       parsed as an absolute URL (URL Standard); scheme http or https; a host;
//       no user name, password, query or fragment (a bare "?" or "#" counts);
//       trailing "/" removed from the path, then "/v1" appended unless the path
//       already ends with "/v1" (case-sensitive). Gives the serialised URL
//       without a trailing "/", e.g. "https://relay.example/api/v1", or the
//       message kInvalidApiBaseUrl. A result longer than 2048 bytes (grown by
//       "/v1" or IDNA) is refused too, so that every result passes again:
//       the rule is idempotent. Pure; any thread.
//   normalize_claude_base_url(text) -> Result<std::string>
//       normalize_api_base_url, then exactly one trailing "/v1" removed
//       ("https://h/v1" -> "https://h", "https://h/v1/v1" -> "https://h/v1").
//       Fails with the same message.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace lumivane {

inline constexpr char kInvalidApiBaseUrl[] = "请输入有效的 API 地址。";
inline constexpr std::size_t kMaxApiBaseUrlBytes = 2048;

Result<std::string> normalize_api_base_url(std::string_view text);
Result<std::string> normalize_claude_base_url(std::string_view text);

}  // namespace lumivane

// Reads an HTTP answer's body as one JSON value under a byte cap.
#pragma once

#include <cstddef>

#include "network/http_client.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

inline constexpr char kBodyTooLarge[] = "响应内容过大。";
inline constexpr char kBodyInterrupted[] = "网络响应中断。";
inline constexpr char kBodyInvalid[] = "响应格式无效。";

inline constexpr std::size_t kModelListBodyCap = 1'048'576;  // model lists
inline constexpr std::size_t kSmallBodyCap = 262'144;        // quota, templates

// The cap counts decoded bytes; a body of exactly `cap` bytes is read. A
// declared length over the cap is refused before any byte is read, and
// reading stops as soon as the running total passes the cap. The status and
// Content-Type are not looked at: callers check the status first.
Result<Json> read_json_body(HttpResponse response, std::size_t cap);

}  // namespace lumivane

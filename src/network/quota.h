// The quota command's two sources: the official plan's usage windows (with
// the access token of the official sign-in) and the relay's quota snapshot
// for a key, each turned into the rows the quota panel shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "network/http_client.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

inline constexpr char kQuotaUnknownSource[] = "未知额度来源。";
inline constexpr char kQuotaNeedsApiConfig[] = "请先完成 API 配置。";
inline constexpr char kOfficialLoginMissing[] = "未找到官方登录信息，请先在 Codex 登录；系统钥匙串登录暂不支持读取。";
inline constexpr char kOfficialLoginUnreadable[] = "无法读取官方登录信息，请重新登录。";
inline constexpr char kOfficialLoginRequired[] = "请先在 Codex 登录官方账号。";
inline constexpr char kQuotaRequestFailed[] = "额度查询失败，请稍后刷新。";
inline constexpr char kQuotaUnauthorized[] = "登录或密钥已失效，请重新登录或配置。";
inline constexpr char kQuotaUnavailable[] = "暂时无法获取额度，请稍后刷新。";
inline constexpr char kOfficialQuotaEmpty[] = "官方暂未返回额度信息。";

// The command's error result for one of its own fixed texts.
std::unexpected<std::string> quota_error(std::string_view message);

// The official usage endpoint (a build setting; test builds may replace it
// through LUMIVANE_TEST_OFFICIAL_USAGE_URL).
std::string official_usage_url();

// One GET. `Authorization: Bearer <token>` and `ChatGPT-Account-Id` only when
// given; a value with anything but visible ASCII, space or tab is never sent
// (the send-failure message). Status 401, other non-2xx, then the body under
// the 262,144-byte cap.
Result<Json> fetch_usage_json(const HttpClient& client, const std::string& url,
                              const std::optional<std::string>& bearer_token,
                              const std::optional<std::string>& account_id);

// The official branch. `auth_json`: the bytes of `auth.json`, none when it
// could not be read.
Result<Json> official_quota(const std::optional<std::string>& auth_json, const std::string& usage_url);

// {channel "official", rows, planType} from a usage answer.
Result<Json> official_quota_summary(const Json& usage);

// The relay branch for a base URL and key (plain http allowed).
Result<Json> relay_quota(std::string_view base_url, std::string_view api_key);

// {channel "api", rows, groups} from a quota snapshot.
Result<Json> relay_quota_summary(const Json& snapshot);

// "$" / "¥" with two decimals when the unit says so, else the amount with no
// decimals and " 额度单位"; fixed notation, ties to even on the exact binary
// value, no separators. `unit` may be any JSON value (null when absent).
std::string format_quota_amount(double amount, const Json& unit);

// Fixed notation with `decimals` digits after the point, rounded to nearest
// with ties to even on the exact binary value.
std::string format_fixed(double value, int decimals);

}  // namespace lumivane

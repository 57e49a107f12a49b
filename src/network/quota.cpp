/*
 * Turns two differently shaped usage answers into summaries that share a channel name and rows of
 * display text. Each branch builds a client, sends one request through fetch_usage_json and gives
 * the parsed answer to a summary function that does no network work. Lookups go through small
 * helpers that yield null or none for absent members, so the summaries decide what is optional.
 * The official summary skips a window it cannot use, while the relay summary fails as a whole when
 * a required value is missing.
 */
#include "network/quota.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "rules/base_url.h"
#include "network/json_body.h"
#include "support/build_settings.h"
#include "support/json_reader.h"

namespace lumivane {
namespace {

constexpr char kRelayAnswerInvalid[] = "站内额度响应无效。";
constexpr char kWalletInvalid[] = "余额响应无效。";
constexpr char kKeyQuotaInvalid[] = "Key 额度响应无效。";
constexpr char kPlansInvalid[] = "套餐响应无效。";
constexpr char kPlanWindowsInvalid[] = "套餐窗口响应无效。";
constexpr char kWindowRemainingInvalid[] = "套餐剩余额度无效。";
constexpr char kWindowTotalInvalid[] = "套餐总额度无效。";

// The member `key` of `value` when `value` is an object that has it.
const Json* member(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

// Follows the keys inward and gives null at the first one that is missing or whose parent is not
// an object. The result points into `value`, so the document must outlive it.
const Json* path(const Json& value, std::initializer_list<const char*> keys) {
  const Json* at = &value;
  for (const char* key : keys) {
    at = member(*at, key);
    if (at == nullptr) return nullptr;
  }
  return at;
}

// Integers and fractions both come back as double; a number written as a JSON string gives none.
std::optional<double> number_at(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// Strict: 1 and "true" are not true, and a missing member counts as false.
bool is_true(const Json* value) { return value != nullptr && value->is_boolean() && value->get<bool>(); }

// The copy makes an absent member and an explicit null look the same in the summary.
Json copy_or_null(const Json* value) { return value == nullptr ? Json(nullptr) : *value; }

// Clamped to 0..100: 37.5 used leaves 62.5, 130 used leaves 0, and -5 used leaves 100.
double remaining_percent(double used_percent) { return std::min(100.0, std::max(0.0, 100.0 - used_percent)); }

// Plain decimal, the fewest digits that read back to the same double, no
// fraction for whole numbers.
std::string shortest_decimal(double value) {
  // Room for any finite double in fixed notation: the largest has 309 digits, and the tiniest need
  // fewer than 400 characters.
  char buffer[512];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return format_fixed(value, 0);
  return std::string(buffer, end);
}

// A JSON integer (no fraction or exponent) greater than 0.
std::optional<std::uint64_t> positive_integer(const Json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  // Unsigned values are read as such first, since one above the int64 range would not fit the
  // signed read below. A value written 18000.0 is a float and was already turned away.
  if (value->is_number_unsigned()) {
    const auto count = value->get<std::uint64_t>();
    return count > 0 ? std::optional(count) : std::nullopt;
  }
  const auto count = value->get<std::int64_t>();
  return count > 0 ? std::optional(static_cast<std::uint64_t>(count)) : std::nullopt;
}

// Names a window by its length: 18000 s is 5 hours and 604800 s is 7 days. Other lengths are shown
// in hours, so 5400 s gives 1.5 and 7200 s gives 2. A missing, zero, negative or fractional length
// gets the general label.
std::string official_window_label(const Json& window) {
  auto seconds = positive_integer(member(window, "limit_window_seconds"));
  if (!seconds) return "用量额度";
  if (*seconds == 18000) return "5 小时额度";
  if (*seconds == 604800) return "每周额度";
  return shortest_decimal(static_cast<double>(*seconds) / 3600.0) + " 小时额度";
}

// Visible ASCII, space and tab: what may go into a header value as it is.
bool is_sendable_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) { return c == '\t' || (c >= ' ' && c <= '~'); });
}

std::string relay_window_label(const Json& window) {
  const auto seconds = positive_integer(member(window, "window_duration_seconds"));
  // An empty optional compares unequal to any number, so no separate check is needed. The two
  // known lengths win over the relay's own name, which serves only for other or missing lengths.
  if (seconds == 18000u) return "5 小时额度";
  if (seconds == 604800u) return "每周额度";
  const Json* name = member(window, "name");
  if (name != nullptr && name->is_string()) return name->get<std::string>();
  return "额度";
}

// Builds one row of a plan. An unlimited window needs neither amount; otherwise both must be
// numbers, and the error says which was missing, the remaining amount being checked first.
Result<Json> relay_window_row(const Json& window, const Json& unit) {
  Json row = Json::object();
  row["label"] = relay_window_label(window);
  if (is_true(member(window, "unlimited"))) {
    row["value"] = "不限额";
  } else {
    auto remaining = number_at(member(window, "remaining"));
    if (!remaining) return quota_error(kWindowRemainingInvalid);
    auto total = number_at(member(window, "total"));
    if (!total) return quota_error(kWindowTotalInvalid);
    row["value"] = format_quota_amount(*remaining, unit) + " / " + format_quota_amount(*total, unit);
  }
  auto used = number_at(member(window, "used_percent"));
  // The percentage is optional and independent of the amounts: without it the row still stands,
  // with a null here.
  row["remaining"] = used ? Json(remaining_percent(*used)) : Json(nullptr);
  row["resetAt"] = copy_or_null(member(window, "resets_at"));
  row["resetPending"] = copy_or_null(member(window, "reset_pending"));
  return row;
}

}  // namespace

std::unexpected<std::string> quota_error(std::string_view message) { return fail(std::string(message)); }

std::string official_usage_url() {
#ifdef LUMIVANE_TEST_HOOKS
  // A variable set to nothing counts as unset.
  if (const char* url = std::getenv("LUMIVANE_TEST_OFFICIAL_USAGE_URL"); url != nullptr && *url != '\0') return url;
#endif
  return LUMIVANE_OFFICIAL_USAGE_HOST "/backend-api/wham/usage";
}

std::string format_fixed(double value, int decimals) {
  // glibc prints the exact binary value and breaks exact ties to even.
  char buffer[400];
  // snprintf returns the full length without the terminator, even when the text was cut, so a
  // length equal to the buffer size already means it did not fit.
  const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  if (length < 0) return {};
  if (static_cast<std::size_t>(length) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(length));
  // The second pass needs one more byte for the terminator, which is then removed from the string.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  text.pop_back();
  return text;
}

std::string format_quota_amount(double amount, const Json& unit) {
  auto per = number_at(member(unit, "quota_per_unit"));
  const Json* display = member(unit, "display_type");
  // A positive quota_per_unit is required, which also rules out division by zero. With 500 per
  // unit, 1500 shows as $3.00, or as ¥21.00 at a rate of 7. An unknown type, or CNY without a
  // numeric rate, falls through to the raw amount.
  if (per && *per > 0 && display != nullptr && display->is_string()) {
    const std::string& type = display->get_ref<const std::string&>();
    if (type == "USD") return "$" + format_fixed(amount / *per, 2);
    if (type == "CNY") {
      if (auto rate = number_at(member(unit, "usd_exchange_rate"))) {
        return "\u00A5" + format_fixed(amount / *per * *rate, 2);
      }
    }
  }
  return format_fixed(amount, 0) + " 额度单位";
}

Result<Json> fetch_usage_json(const HttpClient& client, const std::string& url,
                              const std::optional<std::string>& bearer_token,
                              const std::optional<std::string>& account_id) {
  HttpRequest request;
  request.url = url;
  if (bearer_token) {
    // Checked before the request is sent: a token with a trailing line break, for example, ends
    // here with the same message as a failed send.
    if (!is_sendable_header_value(*bearer_token)) return quota_error(kQuotaRequestFailed);
    request.headers.push_back({"Authorization", "Bearer " + *bearer_token});
  }
  if (account_id) {
    if (!is_sendable_header_value(*account_id)) return quota_error(kQuotaRequestFailed);
    request.headers.push_back({"ChatGPT-Account-Id", *account_id});
  }
  auto response = client.send(request);
  if (!response) return quota_error(kQuotaRequestFailed);
  const long status = response->status();
  // Only 401 asks for a new sign-in or key; 403 falls under the general unavailable message.
  if (status == 401) return quota_error(kQuotaUnauthorized);
  if (status < 200 || status > 299) return quota_error(kQuotaUnavailable);
  return read_json_body(std::move(*response), kSmallBodyCap);
}

// Each stage has its own message: no file content, content that is not readable JSON, then no
// string access token. The client is built first, so its failure is reported ahead of any of
// these.
Result<Json> official_quota(const std::optional<std::string>& auth_json, const std::string& usage_url) {
  auto client = build_http_client(true);
  if (!client) return fail(client.error());
  if (!auth_json) return quota_error(kOfficialLoginMissing);
  JsonReadOptions options;
  options.refuse_duplicate_keys = false;  // as the sign-in's own reader
  JsonReadResult auth = read_json(*auth_json, options);
  if (!auth) return quota_error(kOfficialLoginUnreadable);
  const Json* token = path(*auth, {"tokens", "access_token"});
  if (token == nullptr || !token->is_string()) return quota_error(kOfficialLoginRequired);
  const Json* account = path(*auth, {"tokens", "account_id"});
  std::optional<std::string> account_id;
  // The account id is optional; without a string here the request goes out without that header.
  if (account != nullptr && account->is_string()) account_id = account->get<std::string>();
  auto usage = fetch_usage_json(*client, usage_url, token->get<std::string>(), account_id);
  if (!usage) return fail(usage.error());
  return official_quota_summary(*usage);
}

Result<Json> official_quota_summary(const Json& usage) {
  Json rows = Json::array();
  // The array order fixes the row order: primary before secondary.
  for (const char* name : {"primary_window", "secondary_window"}) {
    const Json* window = path(usage, {"rate_limit", name});
    if (window == nullptr || !window->is_object()) continue;
    auto used = number_at(member(*window, "used_percent"));
    // A window without a numeric used_percent is left out; the call fails only when neither window
    // gives a row.
    if (!used) continue;
    const double remaining = remaining_percent(*used);
    Json row = Json::object();
    row["label"] = official_window_label(*window);
    // The text is rounded but the number below is not: 37.5 used shows 62%, as the tie goes to
    // even, while "remaining" stays 62.5.
    row["value"] = "剩余 " + format_fixed(remaining, 0) + "%";
    row["remaining"] = remaining;
    row["resetAt"] = copy_or_null(member(*window, "reset_at"));
    rows.push_back(std::move(row));
  }
  if (rows.empty()) return quota_error(kOfficialQuotaEmpty);
  Json summary = Json::object();
  summary["channel"] = "official";
  summary["rows"] = std::move(rows);
  summary["planType"] = copy_or_null(member(usage, "plan_type"));
  return summary;
}

Result<Json> relay_quota(std::string_view base_url, std::string_view api_key) {
  auto client = build_http_client(false);
  if (!client) return fail(client.error());
  auto normalized = normalize_api_base_url(base_url);
  if (!normalized) return fail(normalized.error());
  std::string url = *normalized;
  // The quota path sits beside /v1, not under it: a base ending in /relay/v1 becomes
  // /relay/api/usage/quota. A base without that ending is only extended.
  if (url.ends_with("/v1")) url.resize(url.size() - 3);
  url += "/api/usage/quota";
  auto snapshot = fetch_usage_json(*client, url, std::string(api_key), std::nullopt);
  if (!snapshot) return fail(snapshot.error());
  return relay_quota_summary(*snapshot);
}

Result<Json> relay_quota_summary(const Json& snapshot) {
  const Json* object = path(snapshot, {"data", "object"});
  // Passing this check also proves that "data" is an object, which the dereference below relies
  // on.
  if (!is_true(member(snapshot, "success")) || object == nullptr || *object != "quota_snapshot") {
    return quota_error(kRelayAnswerInvalid);
  }
  const Json& data = *member(snapshot, "data");
  // A missing unit becomes null, and amounts are then shown as raw quota units.
  const Json unit = copy_or_null(member(data, "unit"));
  auto wallet = number_at(path(data, {"wallet", "remaining"}));
  if (!wallet) return quota_error(kWalletInvalid);
  const bool key_unlimited = is_true(path(data, {"token", "unlimited"}));
  auto key_remaining = number_at(path(data, {"token", "remaining"}));
  // After this, key_remaining can be empty only for an unlimited key, so the last row reads it
  // only when the key is limited.
  if (!key_unlimited && !key_remaining) return quota_error(kKeyQuotaInvalid);
  const Json* plans = member(data, "subscriptions");
  // An empty array is fine and gives no groups; a missing or non-array member is an error.
  if (plans == nullptr || !plans->is_array()) return quota_error(kPlansInvalid);

  Json groups = Json::array();
  for (const Json& plan : *plans) {
    const Json* windows = member(plan, "windows");
    if (windows == nullptr || !windows->is_array()) return quota_error(kPlanWindowsInvalid);
    Json rows = Json::array();
    for (const Json& window : *windows) {
      auto row = relay_window_row(window, unit);
      // One bad window fails the whole snapshot, so no partly filled plan is returned.
      if (!row) return fail(row.error());
      rows.push_back(std::move(*row));
    }
    Json group = Json::object();
    group["id"] = copy_or_null(member(plan, "id"));
    group["title"] = copy_or_null(member(plan, "name"));
    group["expiresAt"] = copy_or_null(member(plan, "expires_at"));
    group["rows"] = std::move(rows);
    groups.push_back(std::move(group));
  }

  Json summary = Json::object();
  summary["channel"] = "api";
  summary["rows"] = Json::array({Json{{"label", "余额"}, {"value", format_quota_amount(*wallet, unit)}},
                                 Json{{"label", "密钥余额"},
                                      {"value", key_unlimited ? std::string("不限")
                                                              : format_quota_amount(*key_remaining, unit)}}});
  summary["groups"] = std::move(groups);
  return summary;
}

}  // namespace lumivane

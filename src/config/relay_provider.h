// The relay rewrite of a Codex configuration document: the relay provider
// table cleaned and refilled from a connection and a template, a JSON
// settings map merged into the document in place, and the speed keys. Every
// key the settings do not name keeps its bytes; nothing here touches a file.
// A failure leaves a half-edited document that the caller drops.
#pragma once

#include <string>
#include <string_view>

#include "config/codex_records.h"
#include "support/json.h"
#include "support/result.h"
#include "support/toml/document.h"

namespace lumivane {

inline constexpr std::string_view kDefaultProfileMessage = "检测到默认 profile，请选择对应的 .config.toml 文件。";
inline constexpr std::string_view kProvidersNotTableMessage = "model_providers 必须是 TOML 表。";
inline constexpr std::string_view kCustomNotTableMessage = "custom 必须是 TOML 表。";
inline constexpr std::string_view kHeadersNotTableMessage = "请求头必须是 TOML 表。";
inline constexpr std::string_view kSettingTypeConflictMessage = "配置字段类型冲突，请先检查原文件。";
inline constexpr std::string_view kSettingInvalidMessage = "模板字段无效。";
inline constexpr std::string_view kSettingNumberInvalidMessage = "模板数值无效。";

// The whole rewrite of `text` for the relay; the new text.
Result<std::string> rewrite_relay_provider(std::string_view text, const Connection& connection,
                                           bool keep_official_login, const Json& template_value, bool official);
// The same rewrite made on `doc` itself (left part-way on failure).
Status rewrite_relay_provider_in(toml::Document& doc, const Connection& connection, bool keep_official_login,
                                 const Json& template_value, bool official);

// The settings map: the template's `set` with the connection filled in.
Json build_relay_settings(const Connection& connection, bool keep_official_login, const Json& template_value,
                          std::string_view provider_id, bool official);

// Checks the base URL and the kind of `model_providers`; always "custom".
Result<std::string> choose_relay_provider_id(const toml::Document& doc, std::string_view base_url);

// Merges a JSON object (or scalar) into the item at `at` (the root when
// empty): objects become tables (existing ones used in place, new keys
// appended), scalars replace what stood there.
Status merge_settings_into_toml(toml::Document& doc, const Json& value, const toml::Path& at = {});

// "fast": service_tier "fast" and features.fast_mode true; "standard":
// service_tier "default" only.
Status apply_speed_setting(toml::Document& doc, Speed speed);

std::string render_toml_document(const toml::Document& doc);

}  // namespace lumivane

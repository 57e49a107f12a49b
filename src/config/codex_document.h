// The Codex configuration as a lossless TOML document, and the facts read
// from it: the relay provider ("custom" in `model_providers`) and its address,
// and which header names the relay rewrite drops (the summary of a stored
// text is in codex_summary.h). Read-only and pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/file_store.h"
#include "support/result.h"
#include "support/toml/document.h"

namespace lumivane {

// The one provider id the program writes.
inline constexpr std::string_view kRelayProviderId = "custom";

// Absent content is the empty document. Messages: "配置不是有效的 UTF-8
// TOML。" and "配置不是有效的 TOML，未修改任何配置。".
Result<toml::Document> parse_config_toml(const FileContents& content);

// none stays none; an address the base-URL rule refuses becomes none.
std::optional<std::string> normalize_optional_base_url(std::optional<std::string_view> base_url);

// `model_providers.<id>.base_url` when it is a string that passes the
// base-URL rule, in its normalised form.
std::optional<std::string> read_provider_base_url(const toml::Document& doc, std::string_view provider_id);

// "custom" when the relay provider has a valid address.
std::optional<std::string> relay_provider_if_configured(const toml::Document& doc);

// The relay table's `requires_openai_auth` (a non-boolean counts as false);
// false without a configured relay.
bool stored_keep_official_login(const toml::Document& doc);

// "custom" when its stored address, normalised, equals `base_url` (already
// normalised by the caller) byte for byte.
std::optional<std::string> find_relay_provider_id(const toml::Document& doc, std::string_view base_url);

// Whether the relay rewrite drops a header name from `http_headers` or
// `env_http_headers` (ASCII case-insensitive names; the program's own
// lower-case "x-openai-actor-authorization" stays in `http_headers`).
bool is_auth_header_to_drop(std::string_view table_name, std::string_view header_name);

}  // namespace lumivane

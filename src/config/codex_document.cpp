/*
 * Answers questions about a parsed configuration without changing it. The relay lookups rest on
 * read_provider_base_url: a relay whose stored address fails the rule is treated as not
 * configured, whatever else its table holds. The header test stands apart and works on names
 * alone.
 */
#include "config/codex_document.h"

#include <utility>

#include "rules/base_url.h"

namespace lumivane {
namespace {

// Folds only A to Z and compares other bytes exactly, so the result does not depend on the locale.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

constexpr std::string_view kActorHeader = "x-openai-actor-authorization";

}  // namespace

Result<toml::Document> parse_config_toml(const FileContents& content) {
  if (!content) return toml::Document();
  return toml::Document::parse(*content);
}

std::optional<std::string> normalize_optional_base_url(std::optional<std::string_view> base_url) {
  if (!base_url) return std::nullopt;
  Result<std::string> normalized = normalize_api_base_url(*base_url);
  if (!normalized) return std::nullopt;
  return std::move(*normalized);
}

std::optional<std::string> read_provider_base_url(const toml::Document& doc, std::string_view provider_id) {
  std::optional<std::string> stored = doc.get_string({"model_providers", std::string(provider_id), "base_url"});
  if (!stored) return std::nullopt;
  return normalize_optional_base_url(*stored);
}

std::optional<std::string> relay_provider_if_configured(const toml::Document& doc) {
  if (!read_provider_base_url(doc, kRelayProviderId)) return std::nullopt;
  return std::string(kRelayProviderId);
}

bool stored_keep_official_login(const toml::Document& doc) {
  // With an invalid base_url, even requires_openai_auth = true reads as false.
  if (!relay_provider_if_configured(doc)) return false;
  return doc.get_bool({"model_providers", std::string(kRelayProviderId), "requires_openai_auth"}, false);
}

std::optional<std::string> find_relay_provider_id(const toml::Document& doc, std::string_view base_url) {
  std::optional<std::string> stored = read_provider_base_url(doc, kRelayProviderId);
  // The stored side is normalised here but base_url is not, so a caller passing raw text may miss
  // a match.
  if (!stored || *stored != base_url) return std::nullopt;
  return std::string(kRelayProviderId);
}

bool is_auth_header_to_drop(std::string_view table_name, std::string_view header_name) {
  if (equals_ignoring_ascii_case(header_name, "authorization")) return true;
  if (!equals_ignoring_ascii_case(header_name, kActorHeader)) return false;
  // In http_headers the lower-case name stays and "X-OpenAI-Actor-Authorization" is dropped; in
  // env_http_headers both spellings are dropped.
  if (table_name == "http_headers") return header_name != kActorHeader;
  return true;
}

}  // namespace lumivane

/*
 * Answers the quota of a tool's channel, from a relay using the saved base URL and key, or from
 * the official usage address using the Codex auth.json. The source functions choose between them
 * under the tool's mutex and return plain values, so the request runs with no lock held. The
 * official source exists for Codex only.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "claude/claude_code.h"
#include "config/codex_connection.h"
#include "store/file_store.h"
#include "core/commands/claude_code_paths.h"
#include "core/commands/commands.h"
#include "network/quota.h"

namespace lumivane::commands {

namespace {

// Where the quota comes from, chosen under the tool's lock; the requests run
// after it is released.
struct RelaySource {
  std::string base_url;
  std::string api_key;
};
struct OfficialSource {
  std::filesystem::path auth_json;
};
using QuotaSource = std::variant<RelaySource, OfficialSource>;

Result<QuotaSource> claude_source(AppState& state, const std::string& channel) {
  // Claude knows only "api" here, so "official" is refused before the lock is taken.
  if (channel != "api") return quota_error(kQuotaUnknownSource);
  auto claude = lock_state(state.claude);
  if (!claude) return fail(claude.error());
  const ClaudeCodePaths paths = claude_code_paths(**claude);
  auto summary = inspect_claude_settings(paths);
  if (!summary) return fail(summary.error());
  // An absent baseUrl and one that is not a string, such as null, both mean that no API setup is
  // saved; reading either as a string would fail.
  const Json* base_url = summary->contains("baseUrl") ? &(*summary)["baseUrl"] : nullptr;
  if (base_url == nullptr || !base_url->is_string()) return quota_error(kQuotaNeedsApiConfig);
  // No key comes from the caller; the empty argument leaves the lookup to the saved settings.
  auto connection = resolve_claude_connection(paths, "", base_url->get<std::string>());
  if (!connection) return fail(connection.error());
  return RelaySource{connection->base_url, connection->api_key};
}

// Unlike the Claude side, the connection is read before the channel is checked, so a broken config
// reports its own error even for an unknown channel.
Result<QuotaSource> codex_source(AppState& state, const std::string& channel) {
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  const CodexConfigPaths paths{(*codex)->default_config_path, (*codex)->selected_config_path};
  auto connection = read_codex_connection(paths);
  if (!connection) return fail(connection.error());
  // Handled before the base URL and key checks, which the official source does not need. For
  // example, a selected file "codex/work.toml" leads to "codex/auth.json".
  if (channel == "official") {
    // Always the auth.json beside the selected file, a profile file too.
    return OfficialSource{std::filesystem::path((*connection)["file"].get<std::string>()).parent_path() /
                          "auth.json"};
  }
  if (channel != "api") return quota_error(kQuotaUnknownSource);
  const Json& base_url = (*connection)["baseUrl"];
  if (!base_url.is_string()) return quota_error(kQuotaNeedsApiConfig);
  auto key = resolve_codex_api_key(paths, "", base_url.get<std::string>());
  if (!key) return fail(key.error());
  return RelaySource{key->base_url, key->api_key};
}

// auth.json through the guarded reader (regular file, 2 MB); none when it
// cannot be read or does not exist.
std::optional<std::string> read_auth_json(const std::filesystem::path& path) {
  auto contents = read_config_file(path);
  // A failed read and an empty optional both become none, leaving official_quota to answer for a
  // missing sign-in file.
  if (!contents || !*contents) return std::nullopt;
  return std::move(**contents);
}

}  // namespace

Result<Json> quota(AppState& state, Tool tool, const std::string& channel) {
  auto source = tool == Tool::claude ? claude_source(state, channel) : codex_source(state, channel);
  if (!source) return fail(source.error());
  // The variant has two kinds, so once the relay case has returned, std::get below cannot throw.
  if (const auto* relay = std::get_if<RelaySource>(&*source)) return relay_quota(relay->base_url, relay->api_key);
  const auto& official = std::get<OfficialSource>(*source);
  return official_quota(read_auth_json(official.auth_json), official_usage_url());
}

}  // namespace lumivane::commands

/*
 * Turns the selected configuration into a JSON summary, and picks the address and key for a relay
 * call. Both resolve the path, read the file and parse it in that order, and the first error ends
 * the call with its own message. The summary tells whether a usable key is stored but does not
 * contain the key. For a relay call a typed key wins; otherwise the stored key is taken only after
 * its address has matched the requested one.
 */
#include "config/codex_connection.h"

#include <optional>
#include <utility>

#include "config/codex_config_path.h"
#include "config/codex_document.h"
#include "platform/paths.h"
#include "platform/platform_name.h"
#include "rules/api_key_rule.h"
#include "rules/base_url.h"
#include "rules/model_id.h"
#include "store/file_store.h"
#include "support/utf8.h"

namespace lumivane {

namespace fs = std::filesystem;

namespace {

struct ReadConfig {
  fs::path path;
  FileContents content;
  toml::Document doc;
};

Result<ReadConfig> read_selected_config(const CodexConfigPaths& paths) {
  Result<fs::path> path = resolve_codex_config_path(paths.default_config_path, paths.selected_config_path);
  if (!path) return fail(path.error());
  Result<FileContents> content = read_config_file(*path);
  if (!content) return fail(content.error());
  Result<toml::Document> doc = parse_config_toml(*content);
  if (!doc) return fail(doc.error());
  return ReadConfig{std::move(*path), std::move(*content), std::move(*doc)};
}

const toml::Path kRelayTable = {"model_providers", std::string(kRelayProviderId)};

toml::Path relay_key(std::string_view key) {
  toml::Path path = kRelayTable;
  path.emplace_back(key);
  return path;
}

}  // namespace

Result<Json> read_codex_connection(const CodexConfigPaths& paths) {
  Result<ReadConfig> read = read_selected_config(paths);
  if (!read) return fail(read.error());
  const std::string file = read->path.string();
  // The path is answered as text; one that is not UTF-8 cannot be.
  if (!is_utf8(file)) {
    return fail(std::string(kInvalidConfigPathMessage));
  }
  const toml::Document& doc = read->doc;
  // True only when this document yields a valid relay address, so the dereference for baseUrl
  // below has a value.
  const bool relay = relay_provider_if_configured(doc).has_value();

  Json summary = Json::object();
  summary["file"] = file;
  summary["revision"] = fingerprint_contents(read->content);
  summary["baseUrl"] = nullptr;
  if (relay) summary["baseUrl"] = *read_provider_base_url(doc, kRelayProviderId);
  summary["model"] = nullptr;
  // A model the rule refuses is answered as null, just like a missing one.
  if (std::optional<std::string> model = doc.get_string({"model"}); model && validate_model_id(*model)) {
    summary["model"] = *model;
  }
  summary["serviceTier"] = nullptr;
  if (std::optional<std::string> tier = doc.get_string({"service_tier"})) summary["serviceTier"] = *tier;
  bool has_key = false;
  if (relay) {
    std::optional<std::string> token = doc.get_string(relay_key("experimental_bearer_token"));
    has_key = token && validate_api_key(*token).has_value();
  }
  summary["hasKey"] = has_key;
  // A missing model_provider compares unequal to "openai", so such a file answers "api".
  summary["modelChannel"] = doc.get_string({"model_provider"}) == "openai" ? "official" : "api";
  // The answer is true without a relay and also when the relay table lacks the key; only a
  // configured relay can turn it off.
  summary["supportsWebsockets"] = relay ? doc.get_bool(relay_key("supports_websockets"), true) : true;
  summary["keepOfficialLogin"] = stored_keep_official_login(doc);
  summary["platform"] = std::string(kPlatformName);
  return summary;
}

Result<RelayConnection> resolve_codex_api_key(const CodexConfigPaths& paths, std::string_view api_key,
                                              std::string_view base_url) {
  // With a typed key the callee returns before it parses, so absent content can stand in for the
  // file.
  if (!api_key.empty()) return resolve_codex_api_key_from(std::nullopt, api_key, base_url);
  // Checked before the path is resolved, so a bad address is reported without any disk access.
  Result<std::string> normalized = normalize_api_base_url(base_url);
  if (!normalized) return fail(normalized.error());
  Result<fs::path> path = resolve_codex_config_path(paths.default_config_path, paths.selected_config_path);
  if (!path) return fail(path.error());
  Result<FileContents> content = read_config_file(*path);
  if (!content) return fail(content.error());
  return resolve_codex_api_key_from(*content, api_key, *normalized);
}

Result<RelayConnection> resolve_codex_api_key_from(const FileContents& content, std::string_view api_key,
                                                   std::string_view base_url) {
  Result<std::string> normalized = normalize_api_base_url(base_url);
  if (!normalized) return fail(normalized.error());
  if (!api_key.empty()) {
    Result<std::string> key = validate_api_key(api_key);
    if (!key) return fail(key.error());
    return RelayConnection{std::move(*normalized), std::move(*key), std::string()};
  }

  Result<toml::Document> doc = parse_config_toml(content);
  if (!doc) return fail(doc.error());
  // Without this match, a key stored for one address would be handed out for another.
  if (!find_relay_provider_id(*doc, *normalized)) return fail(std::string(kKeyForThisAddressMessage));
  // A missing token becomes empty text, so the key rule below decides on it and supplies the
  // message.
  const std::string stored = doc->get_string(relay_key("experimental_bearer_token")).value_or("");
  Result<std::string> key = validate_api_key(stored);
  if (!key) return fail(key.error());
  return RelayConnection{std::move(*normalized), std::move(*key), std::string()};
}

}  // namespace lumivane

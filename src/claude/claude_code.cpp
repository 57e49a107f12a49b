#include "claude/claude_code.h"

#include <utility>

#include "claude/claude_settings_path.h"
#include "platform/paths.h"
#include "platform/platform_name.h"
#include "rules/api_key_rule.h"
#include "rules/base_url.h"
#include "rules/model_id.h"
#include "support/utf8.h"

namespace lumivane {

namespace fs = std::filesystem;

namespace {

Json env_value_or_null(const Json& env, std::string_view key) {
  auto found = env.find(std::string(key));
  return found == env.end() ? Json(nullptr) : *found;
}

struct ReadSettings {
  fs::path path;
  FileContents content;
  Json settings;
};

Result<ReadSettings> read_selected_settings(const ClaudeCodePaths& paths, const FileOps& ops) {
  Result<fs::path> path = resolve_claude_settings_path(paths.default_settings_path, paths.selected_settings_path);
  if (!path) return fail(path.error());
  Result<FileContents> content = read_config_file(*path, ops);
  if (!content) return fail(content.error());
  Result<Json> settings = parse_claude_settings(*content);
  if (!settings) return fail(settings.error());
  return ReadSettings{std::move(*path), std::move(*content), std::move(*settings)};
}

}  // namespace

Result<Json> inspect_claude_settings(const ClaudeCodePaths& paths, const FileOps& ops) {
  Result<ReadSettings> read = read_selected_settings(paths, ops);
  if (!read) return fail(read.error());
  const std::string file = read->path.string();
  // The path is answered as text; one that is not UTF-8 cannot be.
  if (!is_utf8(file)) {
    return fail(std::string(kInvalidConfigPathMessage));
  }
  const Json empty = Json::object();
  auto env_found = read->settings.find("env");
  const Json& env = env_found != read->settings.end() ? *env_found : empty;

  Json base_url = nullptr;
  if (auto stored = env.find(std::string(kClaudeBaseUrlKey)); stored != env.end() && stored->is_string()) {
    if (Result<std::string> normalized = normalize_claude_base_url(stored->get<std::string>())) base_url = *normalized;
  }
  std::string api_key;
  if (auto stored = env.find(std::string(kClaudeAuthTokenKey)); stored != env.end() && stored->is_string()) {
    if (Result<std::string> key = validate_api_key(stored->get<std::string>())) api_key = std::move(*key);
  }

  Json summary = Json::object();
  summary["file"] = file;
  summary["revision"] = fingerprint_contents(read->content);
  summary["baseUrl"] = std::move(base_url);
  summary["apiKey"] = api_key;
  summary["hasKey"] = !api_key.empty();
  summary["model"] = env_value_or_null(env, kClaudeModelKey);
  Json mapping = Json::object();
  mapping["opus"] = env_value_or_null(env, kClaudeOpusModelKey);
  mapping["sonnet"] = env_value_or_null(env, kClaudeSonnetModelKey);
  mapping["haiku"] = env_value_or_null(env, kClaudeHaikuModelKey);
  summary["mapping"] = std::move(mapping);
  summary["keepOfficialLogin"] = false;
  summary["modelChannel"] = "api";
  summary["platform"] = std::string(kPlatformName);
  return summary;
}

Result<ClaudeEnvConnection> resolve_claude_connection(const ClaudeCodePaths& paths, std::string_view api_key,
                                                      std::string_view base_url, const FileOps& ops) {
  Result<std::string> normalized = normalize_claude_base_url(base_url);
  if (!normalized) return fail(normalized.error());
  Result<Json> summary = inspect_claude_settings(paths, ops);
  if (!summary) return fail(summary.error());

  std::string key_text(api_key);
  if (key_text.empty()) {
    const Json& stored_url = (*summary)["baseUrl"];
    if (!stored_url.is_string() || stored_url.get_ref<const std::string&>() != *normalized) {
      return fail(std::string(kKeyForThisAddressMessage));
    }
    key_text = (*summary)["apiKey"].get<std::string>();
  }
  Result<std::string> key = validate_api_key(key_text);
  if (!key) return fail(key.error());
  return ClaudeEnvConnection{std::move(*normalized), std::move(*key), std::string()};
}

Result<Json> configure_claude_code(const ClaudeCodePaths& paths, const ClaudeEnvConnection& connection,
                                   const ClaudeTierModels& tiers, const ClaudeWriteOptions& options) {
  Result<ClaudeEnvConnection> resolved =
      resolve_claude_connection(paths, connection.api_key, connection.base_url, *options.ops);
  if (!resolved) return fail(resolved.error());
  if (!validate_model_id(connection.model)) return fail(std::string(kInvalidModelMessage));
  resolved->model = connection.model;

  Result<ReadSettings> read = read_selected_settings(paths, *options.ops);
  if (!read) return fail(read.error());
  Result<Json> changed = apply_claude_env(std::move(read->settings), *resolved, tiers);
  if (!changed) return fail(changed.error());
  Result<std::string> rendered = render_claude_settings_json(*changed);
  if (!rendered) return fail(rendered.error());
  return write_claude_settings_with_backup(paths, read->path, read->content, std::move(*rendered), "configure",
                                           options);
}

}  // namespace lumivane

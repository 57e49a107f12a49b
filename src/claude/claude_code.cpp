/*
 * Reads the selected Claude Code settings file, reports its connection, and writes a new
 * connection into it. Inspecting, resolving and configuring share one read step, which finds the
 * path, reads the bytes and parses them, and one summary step, which also supplies the stored key.
 * Configuring makes all its checks and renders the new text before it calls the write, so a
 * refused value leaves the file as it was. A stored key is reused only for the address it was
 * stored with.
 */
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

// Passes a stored value on as it is, whatever its type. Only an absent key becomes null.
Json env_value_or_null(const Json& env, std::string_view key) {
  auto found = env.find(std::string(key));
  return found == env.end() ? Json(nullptr) : *found;
}

// The results of a single read, kept together. The raw bytes serve the fingerprint and the write,
// while the parsed settings are what gets changed.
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

// inspect's summary of one read.
Result<Json> summarize_settings(const ReadSettings& read) {
  const std::string file = read.path.string();
  // The path is answered as text; one that is not UTF-8 cannot be.
  if (!is_utf8(file)) {
    return fail(std::string(kInvalidConfigPathMessage));
  }
  // Needs a name because `env` may refer to it until the end of the function. Both choices are
  // const objects of the same type, so no copy is made.
  const Json empty = Json::object();
  auto env_found = read.settings.find("env");
  const Json& env = env_found != read.settings.end() ? *env_found : empty;

  // An address that is missing, not text or not acceptable is reported as null and doesn't fail
  // the summary.
  Json base_url = nullptr;
  if (auto stored = env.find(std::string(kClaudeBaseUrlKey)); stored != env.end() && stored->is_string()) {
    if (Result<std::string> normalized = normalize_claude_base_url(stored->get<std::string>())) base_url = *normalized;
  }
  // A stored key that fails validation is treated like none: the text stays empty and hasKey is
  // false.
  std::string api_key;
  if (auto stored = env.find(std::string(kClaudeAuthTokenKey)); stored != env.end() && stored->is_string()) {
    if (Result<std::string> key = validate_api_key(stored->get<std::string>())) api_key = std::move(*key);
  }

  Json summary = Json::object();
  summary["file"] = file;
  // Taken from the bytes and not the parsed settings, so a change of spacing alone also gives a
  // new revision.
  summary["revision"] = fingerprint_contents(read.content);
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

// The key to write: the typed one, or the stored one of the very address.
Result<std::string> key_to_write(const Json& summary, std::string_view api_key, const std::string& base_url) {
  std::string key_text(api_key);
  // Only an empty text asks for the stored key. One made of blanks counts as typed and goes to
  // validate_api_key.
  if (key_text.empty()) {
    const Json& stored_url = summary.at("baseUrl");
    // Keeps a key from being sent to an address it wasn't stored for. The comparison is exact and
    // the stored address is normalized, so callers must pass `base_url` normalized too. A null
    // stored address never matches.
    if (!stored_url.is_string() || stored_url.get_ref<const std::string&>() != base_url) {
      return fail(std::string(kKeyForThisAddressMessage));
    }
    // May be empty when no valid key is stored. It then goes through the same validation as a
    // typed one.
    key_text = summary.at("apiKey").get<std::string>();
  }
  return validate_api_key(key_text);
}

}  // namespace

Result<Json> inspect_claude_settings(const ClaudeCodePaths& paths, const FileOps& ops) {
  Result<ReadSettings> read = read_selected_settings(paths, ops);
  if (!read) return fail(read.error());
  return summarize_settings(*read);
}

Result<ClaudeEnvConnection> resolve_claude_connection(const ClaudeCodePaths& paths, std::string_view api_key,
                                                      std::string_view base_url, const FileOps& ops) {
  // Comes before the read, so a bad address is refused without touching the file.
  Result<std::string> normalized = normalize_claude_base_url(base_url);
  if (!normalized) return fail(normalized.error());
  Result<Json> summary = inspect_claude_settings(paths, ops);
  if (!summary) return fail(summary.error());
  Result<std::string> key = key_to_write(*summary, api_key, *normalized);
  if (!key) return fail(key.error());
  // Only the address and the key are resolved here, so the model stays empty.
  return ClaudeEnvConnection{std::move(*normalized), std::move(*key), std::string()};
}

// One read: the stored key, the revision check and the write all come from
// the same bytes.
Result<Json> configure_claude_code(const ClaudeCodePaths& paths, const ClaudeEnvConnection& connection,
                                   const ClaudeTierModels& tiers, const std::optional<std::string>& revision,
                                   const ClaudeWriteOptions& options) {
  Result<std::string> normalized = normalize_claude_base_url(connection.base_url);
  if (!normalized) return fail(normalized.error());
  // `options.ops` is dereferenced without a test, so the caller must set it.
  Result<ReadSettings> read = read_selected_settings(paths, *options.ops);
  if (!read) return fail(read.error());
  // Refuses to overwrite a file that changed since the caller saw it. Without a revision this
  // check is skipped.
  if (revision && *revision != fingerprint_contents(read->content)) return fail(std::string(kConfigChangedMessage));
  Result<Json> summary = summarize_settings(*read);
  if (!summary) return fail(summary.error());
  Result<std::string> key = key_to_write(*summary, connection.api_key, *normalized);
  if (!key) return fail(key.error());
  // Only tests the model. The text is then used exactly as the caller gave it.
  if (!validate_model_id(connection.model)) return fail(std::string(kInvalidModelMessage));
  // `normalized` and `key` are moved from here and must not be used below.
  const ClaudeEnvConnection resolved{std::move(*normalized), std::move(*key), connection.model};

  // Moves only the parsed settings out of `read`. Its path and original bytes stay intact, as the
  // write at the end needs both.
  Result<Json> changed = apply_claude_env(std::move(read->settings), resolved, tiers);
  if (!changed) return fail(changed.error());
  Result<std::string> rendered = render_claude_settings_json(*changed);
  if (!rendered) return fail(rendered.error());
  // "configure" is one of the two kinds that load_claude_backup accepts. A backup recorded with
  // another word would be refused as damaged.
  return write_claude_settings_with_backup(paths, read->path, read->content, std::move(*rendered), "configure",
                                           options);
}

}  // namespace lumivane

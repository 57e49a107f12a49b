/*
 * Covers the in-memory steps between the old bytes of settings.json and the new ones: parse,
 * change `env`, render. Parsing lets through only an object whose `env`, if present, is an object
 * too, and the changing step depends on that shape. apply_claude_env sets the address, token and
 * models, and leaves the first two to set_claude_env_connection, which also serves changes that
 * keep the models. summarize_claude_env stands apart: it takes a document of whatever shape and
 * leaves out what does not pass the rules.
 */
#include "claude/claude_settings.h"

#include <array>
#include <utility>

#include "rules/base_url.h"
#include "rules/model_id.h"
#include "store/redact.h"
#include "support/json_reader.h"

namespace lumivane {
namespace {

// A null `env` counts as present and is refused, unlike a missing one.
bool is_object_or_absent_env(const Json& settings) {
  auto env = settings.find("env");
  return env == settings.end() || env->is_object();
}

}  // namespace

Result<Json> parse_claude_settings(const FileContents& content) {
  // Only an absent file stands for {}; an empty one still goes through the reader.
  if (!content) return Json::object();
  // Duplicate keys are accepted the way Claude Code reads them: the last
  // value counts.
  JsonReadOptions options;
  options.refuse_duplicate_keys = false;
  JsonReadResult parsed = read_json(*content, options);
  if (!parsed) return fail(std::string(kClaudeSettingsNotJsonMessage));
  if (!parsed->is_object() || !is_object_or_absent_env(*parsed)) {
    return fail(std::string(kClaudeSettingsNotObjectMessage));
  }
  return std::move(*parsed);
}

void set_claude_env_connection(Json& env, std::string base_url, std::string token) {
  // Assigning to a key that is already there keeps its place; a new key goes to the end.
  env[std::string(kClaudeBaseUrlKey)] = std::move(base_url);
  env[std::string(kClaudeAuthTokenKey)] = std::move(token);
  env.erase(std::string(kClaudeApiKeyKey));
}

Result<Json> apply_claude_env(Json settings, const ClaudeEnvConnection& connection, const ClaudeTierModels& tiers) {
  if (!settings.is_object() || !is_object_or_absent_env(settings)) {
    return fail(std::string(kClaudeSettingsNotObjectMessage));
  }
  if (!settings.contains("env")) settings["env"] = Json::object();
  // The reference holds because no key is added to `settings` after this point; in
  // insertion-ordered storage a new top-level key could move `env`.
  Json& env = settings["env"];

  Result<std::string> base_url = normalize_claude_base_url(connection.base_url);
  if (!base_url) return fail(base_url.error());
  set_claude_env_connection(env, std::move(*base_url), connection.api_key);
  if (!validate_model_id(connection.model)) return fail(std::string(kInvalidModelMessage));
  env[std::string(kClaudeModelKey)] = connection.model;

  const std::array<std::pair<std::string_view, const std::optional<std::string>*>, 3> tier_keys = {{
      {kClaudeOpusModelKey, &tiers.opus},
      {kClaudeSonnetModelKey, &tiers.sonnet},
      {kClaudeHaikuModelKey, &tiers.haiku},
  }};
  for (const auto& [key, value] : tier_keys) {
    // With main model a and only sonnet given as b, the opus, sonnet and haiku keys become a, b,
    // a.
    Result<std::string> model = validate_model_id(value->has_value() ? **value : connection.model);
    if (!model) return fail(model.error());
    env[std::string(key)] = *model;
  }
  return settings;
}

Result<std::string> render_claude_settings_json(const Json& settings) {
  Result<std::string> text = dump_json(settings, JsonStyle::pretty_file);
  if (!text) return fail(std::string(kClaudeSettingsRenderMessage));
  // Measured on the finished text, since indentation and escapes can make it longer than what was
  // read. A text of exactly the limit passes.
  if (text->size() > kConfigFileLimit) return fail(std::string(kClaudeSettingsTooLargeMessage));
  return text;
}

// Built up from named keys, not cut down from `env`, so an entry this code does not know cannot
// show up in a preview. Without a usable `env` the result is {"env": {}}.
Json summarize_claude_env(const Json& settings) {
  Json summary_env = Json::object();
  const Json* env = nullptr;
  if (settings.is_object()) {
    auto found = settings.find("env");
    if (found != settings.end() && found->is_object()) env = &*found;
  }
  if (env != nullptr) {
    // Null stands for both a missing key and a value that is not a string. The pointer leads into
    // `settings`, so nothing is copied until a value has passed its rule.
    auto string_at = [env](std::string_view key) -> const std::string* {
      auto found = env->find(std::string(key));
      if (found == env->end() || !found->is_string()) return nullptr;
      return found->get_ptr<const std::string*>();
    };
    if (const std::string* stored = string_at(kClaudeBaseUrlKey)) {
      if (Result<std::string> normalized = normalize_claude_base_url(*stored)) {
        summary_env[std::string(kClaudeBaseUrlKey)] = *normalized;
      }
    }
    for (std::string_view key : {kClaudeModelKey, kClaudeOpusModelKey, kClaudeSonnetModelKey, kClaudeHaikuModelKey}) {
      const std::string* stored = string_at(key);
      if (stored != nullptr && validate_model_id(*stored)) summary_env[std::string(key)] = *stored;
    }
    // Presence alone decides: an empty or non-string token shows as the mask as well, and its
    // value is not read.
    if (env->contains(std::string(kClaudeAuthTokenKey))) {
      summary_env[std::string(kClaudeAuthTokenKey)] = std::string(kMaskText);
    }
  }
  Json summary = Json::object();
  summary["env"] = std::move(summary_env);
  return summary;
}

}  // namespace lumivane

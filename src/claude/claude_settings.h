// Claude Code's settings.json as a document: parsed into an insertion-ordered
// JSON object, changed only in the six connection keys of its `env` (and
// ANTHROPIC_API_KEY dropped from it), and
// rendered back as two-space pretty JSON with a trailing line feed. Every key
// the program does not name keeps its place and its value.
//
//   parse_claude_settings(bytes or absent) -> object (absent: {})
//   apply_claude_env(doc, connection, tiers) -> changed doc; the doc is
//       dropped on failure, so half-applied keys never reach a file
//   render_claude_settings_json(doc) -> the bytes to write (2 MB cap)
//   summarize_claude_env(doc) -> {"env": {...}} for previews, token masked
// Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/file_store.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kClaudeSettingsNotJsonMessage = "配置不是有效的 JSON，未修改任何配置。";
inline constexpr std::string_view kClaudeSettingsNotObjectMessage = "settings.json 和 env 必须是 JSON 对象。";
inline constexpr std::string_view kClaudeSettingsRenderMessage = "无法生成 JSON 配置。";
inline constexpr std::string_view kClaudeSettingsTooLargeMessage = "生成的配置超过 2 MB，已保留原文件。";

inline constexpr std::string_view kClaudeBaseUrlKey = "ANTHROPIC_BASE_URL";
inline constexpr std::string_view kClaudeAuthTokenKey = "ANTHROPIC_AUTH_TOKEN";
inline constexpr std::string_view kClaudeModelKey = "ANTHROPIC_MODEL";
inline constexpr std::string_view kClaudeOpusModelKey = "ANTHROPIC_DEFAULT_OPUS_MODEL";
inline constexpr std::string_view kClaudeSonnetModelKey = "ANTHROPIC_DEFAULT_SONNET_MODEL";
inline constexpr std::string_view kClaudeHaikuModelKey = "ANTHROPIC_DEFAULT_HAIKU_MODEL";
inline constexpr std::string_view kClaudeApiKeyKey = "ANTHROPIC_API_KEY";

// What is written into `env`. The key has already passed the API-key rule.
struct ClaudeEnvConnection {
  std::string base_url;
  std::string api_key;
  std::string model;
};

// The models of Claude Code's three tiers; an absent one uses the main
// model, an empty text is used as it stands (and refused by the model rule).
struct ClaudeTierModels {
  std::optional<std::string> opus;
  std::optional<std::string> sonnet;
  std::optional<std::string> haiku;
};

Result<Json> parse_claude_settings(const FileContents& content);

// Sets the address and the token in `env` (an object) and removes
// ANTHROPIC_API_KEY: Claude Code sends that key beside the token, so one left
// from an older address would go to the new one. Other keys keep their place.
void set_claude_env_connection(Json& env, std::string base_url, std::string token);

Result<Json> apply_claude_env(Json settings, const ClaudeEnvConnection& connection, const ClaudeTierModels& tiers);

Result<std::string> render_claude_settings_json(const Json& settings);

Json summarize_claude_env(const Json& settings);

}  // namespace lumivane

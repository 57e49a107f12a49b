/*
 * Answers the current connection of either tool for the front end, reading under that tool's
 * mutex. Both roads start from a summary made by the config readers and add fields to it; the
 * Codex one also resolves the stored key and looks for an official login.
 */
#include "core/commands/inspect_connection.h"

#include "claude/claude_code.h"
#include "config/codex_connection.h"
#include "config/official_auth.h"
#include "core/commands/claude_code_paths.h"
#include "core/commands/commands.h"

namespace lumivane::commands {
namespace {

// Answered for the front end: every part works on the user's real folders.
constexpr bool kTestMode = false;

Result<Json> inspect_claude(AppState& state) {
  // Declared outside the block so the mutex can be released before the summary is completed.
  Json summary;
  {
    auto claude = lock_state(state.claude);
    if (!claude) return fail(claude.error());
    Result<Json> read = inspect_claude_settings(claude_code_paths(**claude));
    if (!read) return fail(read.error());
    summary = std::move(*read);
  }
  summary["testMode"] = kTestMode;
  return summary;
}

Result<Json> inspect_codex(AppState& state) {
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  // One pair of paths serves both the summary and the key lookup, and the guard is held
  // throughout, so both refer to the same selection.
  const CodexConfigPaths paths{(*codex)->default_config_path, (*codex)->selected_config_path};
  Result<Json> summary = read_codex_connection(paths);
  if (!summary) return fail(summary.error());

  // The stored key goes back only for the address it was stored with.
  std::string api_key;
  const Json& has_key = (*summary)["hasKey"];
  const Json& base_url = (*summary)["baseUrl"];
  // The types are tested before `get`, which would throw on a null or missing field; in that case
  // the key is answered as an empty string.
  if (has_key.is_boolean() && has_key.get<bool>() && base_url.is_string()) {
    // The blank key argument asks for the stored one. A failure here fails the whole inspection
    // rather than answering without a key.
    Result<RelayConnection> stored = resolve_codex_api_key(paths, "", base_url.get<std::string>());
    if (!stored) return fail(stored.error());
    api_key = std::move(stored->api_key);
  }
  // Missing login data is not an error here; it only makes the credentials flag false.
  std::optional<Json> auth = read_codex_auth_json(paths.selected_config_path);
  (*summary)["hasOfficialCredentials"] = auth.has_value() && has_chatgpt_credentials(*auth);
  (*summary)["apiKey"] = std::move(api_key);
  (*summary)["testMode"] = kTestMode;
  return summary;
}

}  // namespace

Result<Json> inspect_connection(AppState& state, Tool tool) {
  return tool == Tool::claude ? inspect_claude(state) : inspect_codex(state);
}

Result<Json> inspect(AppState& state, Tool tool) { return inspect_connection(state, tool); }

}  // namespace lumivane::commands

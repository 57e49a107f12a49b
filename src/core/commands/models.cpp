/*
 * Lists the model ids a relay offers for Claude Code, Claude desktop or Codex. Each path settles
 * the base URL and key under the tool's own mutex, releases it, and only then sends the request,
 * so a slow relay does not block other commands. The Codex path first takes the runtime lock for
 * the HTTP client and the version, and lets go of it before taking the Codex mutex.
 */
#include <memory>
#include <string>
#include <utility>

#include "claude/claude_code.h"
#include "claude/claude_models.h"
#include "claude/desktop_documents.h"
#include "config/codex_connection.h"
#include "config/selection.h"
#include "core/commands/claude_code_paths.h"
#include "core/commands/claude_desktop_paths.h"
#include "core/commands/commands.h"
#include "network/http_client.h"
#include "network/models.h"
#include "rules/base_url.h"

namespace lumivane::commands {

namespace {

constexpr char kNoModelClientVersion[] = "未识别到内核版本，请先选择 Codex 版本。";

// The runtime version model lists are asked for; read under the operation lock.
Result<std::string> model_client_version(const CodexRuntimeState& runtime) {
  // A selection that cannot be resolved keeps its own error; the fixed message is for candidates
  // that yield no version.
  auto candidates = resolve_selection(runtime.installations, runtime.selection);
  if (!candidates) return fail(candidates.error());
  auto version = pick_model_client_version(*candidates);
  if (!version) return fail(kNoModelClientVersion);
  return std::move(*version);
}

Result<Json> claude_models(AppState& state, const std::string& api_key, const std::string& base_url) {
  // A placeholder, since the value is set inside the locked block. The block either returns or
  // overwrites it, so this message does not reach the caller.
  Result<ClaudeEnvConnection> connection = fail(kPoisonedStateMessage);
  {
    auto claude = lock_state(state.claude);
    if (!claude) return fail(claude.error());
    connection = resolve_claude_connection(claude_code_paths(**claude), api_key, base_url);
  }
  if (!connection) return fail(connection.error());
  auto ids = fetch_claude_models(connection->base_url, connection->api_key);
  if (!ids) return fail(ids.error());
  return Json(*ids);
}

// The key is settled as the desktop configure settles it, from the profile
// read under the desktop mutex; no lock is held while the relay answers.
Result<Json> claude_desktop_models(AppState& state, const std::string& api_key, const std::string& base_url) {
  // Normalized before the lock, so a malformed address fails without touching the desktop files.
  // The key choice and the request then use the same form.
  auto normalized = normalize_claude_base_url(base_url);
  if (!normalized) return fail(normalized.error());
  Result<std::string> key = fail(kPoisonedStateMessage);
  {
    auto files = lock_state(state.claude_desktop);
    if (!files) return fail(files.error());
    auto paths = locate_claude_desktop_paths(state);
    if (!paths) return fail(paths.error());
    // The first listed path is the profile that is read, which relies on the list having at least
    // one entry.
    auto profile = read_claude_desktop_config(list_claude_desktop_config_paths(*paths)[0]);
    if (!profile) return fail(profile.error());
    key = choose_api_key(api_key, *normalized, profile->document);
  }
  if (!key) return fail(key.error());
  auto ids = fetch_claude_models(*normalized, *key);
  if (!ids) return fail(ids.error());
  return Json(*ids);
}

Result<Json> codex_models(AppState& state, const std::string& api_key, const std::string& base_url) {
  // A shared copy of the client keeps it alive through the request, even if the runtime state
  // replaces its own pointer after the lock is released.
  std::shared_ptr<HttpClient> client;
  Result<std::string> version = fail(kNoModelClientVersion);
  {
    auto runtime = state.runtime.lock();
    client = runtime->http_client;
    version = model_client_version(*runtime);
  }
  if (!version) return fail(version.error());
  // The request below dereferences the client, so a null one must end here. A missing version is
  // reported ahead of it.
  if (!client) return fail(kHttpClientInitFailed);

  Result<RelayConnection> connection = fail(kPoisonedStateMessage);
  {
    auto codex = lock_state(state.codex);
    if (!codex) return fail(codex.error());
    const CodexConfigPaths paths{(*codex)->default_config_path, (*codex)->selected_config_path};
    connection = resolve_codex_api_key(paths, api_key, base_url);
  }
  if (!connection) return fail(connection.error());

  // No lock is held while the relay answers.
  auto document = fetch_codex_model_list(connection->base_url, connection->api_key, *version, *client);
  if (!document) return fail(document.error());
  auto ids = parse_codex_model_list(*document);
  if (!ids) return fail(ids.error());
  return Json(*ids);
}

}  // namespace

// The desktop flag matters for Claude alone; for Codex it is ignored.
Result<Json> models(AppState& state, Tool tool, const std::string& api_key, const std::string& base_url,
                    bool desktop) {
  if (tool == Tool::claude) {
    return desktop ? claude_desktop_models(state, api_key, base_url) : claude_models(state, api_key, base_url);
  }
  return codex_models(state, api_key, base_url);
}

}  // namespace lumivane::commands

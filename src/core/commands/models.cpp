#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "claude/api_key_rule.h"
#include "claude/claude_models.h"
#include "core/commands/commands.h"
#include "network/base_url.h"
#include "network/http_client.h"
#include "network/models.h"

namespace lumivane::commands {

namespace {

constexpr char kNoModelClientVersion[] = "未识别到内核版本，请先选择 Codex 版本。";

struct ModelsConnection {
  std::string base_url;
  std::string api_key;
};

// The address and key the relay is asked with. A typed key passes the key
// rule; reusing the key stored for the same address needs the tools' settings
// readers, which are not built yet.
template <class Normalize>
Result<ModelsConnection> resolve_typed_connection(const std::string& api_key, const std::string& base_url,
                                                  Normalize normalize) {
  auto base = normalize(base_url);
  if (!base) return fail(base.error());
  if (api_key.empty()) return fail(kNotBuiltMessage);
  auto key = validate_api_key(api_key);
  if (!key) return fail(key.error());
  return ModelsConnection{std::move(*base), std::move(*key)};
}

Result<Json> claude_models(AppState& state, const std::string& api_key, const std::string& base_url) {
  Result<ModelsConnection> connection = fail(kNotBuiltMessage);
  {
    auto claude = lock_state(state.claude);
    if (!claude) return fail(claude.error());
    connection = resolve_typed_connection(api_key, base_url, normalize_claude_base_url);
  }
  if (!connection) return fail(connection.error());
  auto ids = fetch_claude_models(connection->base_url, connection->api_key);
  if (!ids) return fail(ids.error());
  return Json(*ids);
}

Result<Json> codex_models(AppState& state, const std::string& api_key, const std::string& base_url) {
  {
    auto runtime = state.runtime.lock();
    // The runtime selection that names the version is not built yet, so no
    // candidate has a version to ask for.
  }
  return fail(kNoModelClientVersion);
}

}  // namespace

Result<Json> models(AppState& state, Tool tool, const std::string& api_key, const std::string& base_url) {
  if (tool == Tool::claude) return claude_models(state, api_key, base_url);
  return codex_models(state, api_key, base_url);
}

}  // namespace lumivane::commands

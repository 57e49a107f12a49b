#include "core/commands/refresh_channel_catalog.h"

#include <memory>
#include <optional>
#include <utility>

#include "config/catalog_refresh.h"
#include "config/codex_backups.h"
#include "config/matching.h"
#include "config/model_catalog_check.h"
#include "config/native_catalog.h"
#include "config/selection.h"
#include "config/templates.h"
#include "core/commands/configure_codex.h"
#include "network/http_client.h"
#include "network/models.h"

namespace lumivane::commands {
namespace {

// What the refresh settles under the operation lock before it lets go.
struct RefreshStart {
  std::string client_version;
  bool native = false;
  Json request;
  std::shared_ptr<HttpClient> client;
};

Result<RefreshStart> read_runtime_selection(AppState& state) {
  auto runtime = state.runtime.lock();
  auto candidates = resolve_selection(runtime->installations, runtime->selection);
  if (!candidates) return fail(candidates.error());
  auto version = require_runtime_version(pick_model_client_version(*candidates));
  if (!version) return fail(version.error());
  auto chosen = check_native_catalog_support(*runtime);
  if (!chosen) return fail(chosen.error());
  return RefreshStart{std::move(*version), uses_native_catalog(*chosen), build_template_request(*candidates),
                      runtime->http_client};
}

// Under the operation lock again: the selection and the template's catalog
// kind must be what the refresh started with.
Status ensure_selection_unchanged(const CodexRuntimeState& runtime, const RefreshStart& start) {
  auto candidates = resolve_selection(runtime.installations, runtime.selection);
  if (!candidates) return fail(candidates.error());
  if (build_template_request(*candidates) != start.request) return fail(std::string(kSelectionChangedMessage));
  auto chosen = check_native_catalog_support(runtime);
  if (!chosen) return fail(chosen.error());
  if (uses_native_catalog(*chosen) != start.native) return fail(std::string(kSelectionChangedMessage));
  return {};
}

Result<Json> apply_refresh_plan(CodexState& codex, const std::string& id) {
  auto applied = apply_config_plan(codex, id, /*back_up=*/false);
  if (!applied) return fail(applied.error());
  Json answer = prune_codex_backups(std::move(*applied), codex.data_dir);
  answer["changed"] = true;
  return answer;
}

Result<Json> enable_discovery(CodexState& codex, const Connection& connection) {
  auto id = plan_catalog_refresh(codex);
  if (!id) return fail(id.error());
  auto changed = enable_native_model_discovery(codex, *id, connection.base_url);
  if (!changed) return fail(changed.error());
  // Unchanged: the plan stays pending; the next plan replaces it.
  Json answer = Json{{"changed", false}};
  if (*changed) {
    auto applied = apply_refresh_plan(codex, *id);
    if (!applied) return fail(applied.error());
    answer = std::move(*applied);
  }
  answer["native"] = true;
  return answer;
}

Result<Json> store_relay_catalog(CodexState& codex, const Json& model_list) {
  auto current = is_relay_catalog_current(codex, model_list);
  if (!current) return fail(current.error());
  if (*current) return Json{{"changed", false}};
  auto id = plan_catalog_refresh(codex);
  if (!id) return fail(id.error());
  if (auto attached = attach_relay_model_catalog(codex, *id, model_list); !attached) return fail(attached.error());
  return apply_refresh_plan(codex, *id);
}

}  // namespace

Result<Json> refresh_channel_catalog(AppState& state, const Connection& connection, const ConfigSnapshot& snapshot) {
  auto start = read_runtime_selection(state);
  if (!start) return fail(start.error());

  // The one network wait, with no lock held.
  std::optional<Json> model_list;
  if (!start->native) {
    if (!start->client) return fail(std::string(kCatalogInvalidMessage));
    auto fetched = fetch_codex_model_list(connection.base_url, connection.api_key, start->client_version,
                                          *start->client);
    if (!fetched) return fail(fetched.error());
    // Codex would not start with a catalog it cannot read.
    if (!is_loadable_codex_catalog(*fetched)) return fail(std::string(kCatalogInvalidMessage));
    model_list = std::move(*fetched);
  }

  // Both roads check again that the selection did not change meanwhile.
  auto runtime = state.runtime.lock();
  if (auto same = ensure_selection_unchanged(*runtime, *start); !same) return fail(same.error());
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  if (auto same = ensure_config_unchanged(**codex, snapshot); !same) return fail(same.error());
  return model_list ? store_relay_catalog(**codex, *model_list) : enable_discovery(**codex, connection);
}

void start_channel_catalog_refresh(AppState& state, Connection connection, ConfigSnapshot snapshot) {
  // The state's runner waits for this task before the state goes away; the
  // outcome is dropped.
  state.tasks.spawn([&state, connection = std::move(connection), snapshot = std::move(snapshot)] {
    (void)refresh_channel_catalog(state, connection, snapshot);
  });
}

}  // namespace lumivane::commands

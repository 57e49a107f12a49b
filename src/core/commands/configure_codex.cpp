/*
 * Writes a connection into the Codex configuration, and renders a masked preview of such a write
 * without changing the file. A write first settles the connection and a snapshot, then resolves
 * templates, version and model list, and last plans and applies. The Codex group is unlocked
 * between the first and last stages, so the snapshot and the deep-link sequence travel along to
 * reveal what changed meanwhile. The preview shares the template check but fetches no model list.
 */
#include "core/commands/configure_codex.h"

#include <utility>

#include "config/codex_backups.h"
#include "config/codex_config_path.h"
#include "config/codex_connection.h"
#include "config/codex_document.h"
#include "config/codex_plan.h"
#include "config/matching.h"
#include "config/model_catalog_check.h"
#include "config/native_catalog.h"
#include "config/relay_provider.h"
#include "config/selection.h"
#include "config/templates.h"
#include "network/http_client.h"
#include "network/models.h"
#include "rules/base_url.h"
#include "rules/model_id.h"
#include "store/file_store.h"
#include "store/redact.h"
#include "support/json_reader.h"
#include "support/toml/to_json.h"

namespace lumivane::commands {
namespace {

// Resolves the path and reads the file afresh on each call. The state comes from a held guard, so
// the caller keeps the Codex group locked for the whole read.
Result<toml::Document> read_selected_document(const CodexState& codex) {
  auto path = resolve_codex_config_path(codex.default_config_path, codex.selected_config_path);
  if (!path) return fail(path.error());
  auto content = read_config_file(*path);
  if (!content) return fail(content.error());
  return parse_config_toml(*content);
}

// What configure settles under the Codex group before any network wait.
struct ConfigureStart {
  // Becomes the plan's `unchanged_since`, which ties the late write to this early read.
  ConfigSnapshot snapshot;
  // For a page's write this holds the resolved address and key; for a link it is the arguments'
  // connection as given.
  Connection connection;
  // Settled once, so the model list fetch and the plan follow the same channel even if the file
  // changes during the waits.
  bool official = false;
};

// One read gives the snapshot, the key for the model list and the channel;
// the plan later proves it works over these same bytes.
Result<ConfigureStart> settle_connection(AppState& state, const ConfigureArgs& args, bool from_link) {
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  auto read = read_codex_snapshot(**codex);
  if (!read) return fail(read.error());
  // The page's revision is compared with the fingerprint of the bytes just read, so a page showing
  // older content is turned away here.
  if (args.revision && *args.revision != read->snapshot.fingerprint) {
    return fail(std::string(kConfigChangedMessage));
  }
  if (from_link) return ConfigureStart{std::move(read->snapshot), args.connection, false};
  auto relay = resolve_codex_api_key_from(read->content, args.connection.api_key, args.connection.base_url);
  if (!relay) return fail(relay.error());
  auto doc = parse_config_toml(read->content);
  if (!doc) return fail(doc.error());
  return ConfigureStart{std::move(read->snapshot), Connection{relay->base_url, relay->api_key, args.connection.model},
                        uses_official_channel(*doc, args.model_channel)};
}

// Steps after the last wait: the deep-link check, then plan and apply under
// the Codex group.
Result<Json> plan_and_apply(AppState& state, const ConfigureArgs& args, const CodexConfigureRun& run,
                            const ConfigureStart& start, const Json& template_value, bool native,
                            const std::optional<Json>& model_list) {
  auto incoming = lock_incoming_state(state.incoming);
  if (!incoming) return fail(incoming.error());
  // The intake guard is kept until return, so the sequence cannot move between this check and the
  // write. If the run noted 4 and a link has since made it 5, nothing is planned; the answer is an
  // error for `configure` and null for a link's run.
  if ((*incoming)->sequence != run.sequence) return run.newer_link_answer;
  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  if (run.before_plan) run.before_plan();
  const ModelChannel channel = start.official ? ModelChannel::official : ModelChannel::api;
  // An untouched key is the plan's own, read from the bytes it writes over.
  Connection connection = start.connection;
  // Tests the key in the arguments, not the one in `start`: settle_connection may have filled that
  // one in for the model list request.
  if (args.connection.api_key.empty()) connection.api_key.clear();
  PlanOptions options;
  options.unchanged_since = start.snapshot;
  auto id = plan_codex_config(**codex, connection, args.keep_official_login, template_value, channel, args.speed,
                              options);
  if (!id) return fail(id.error());
  // A fetched list is attached as the catalog; a relay with a native template turns on discovery
  // instead. On the official channel, or when a relay's list could not be had, the plan goes ahead
  // with neither.
  if (model_list) {
    if (auto attached = attach_relay_model_catalog(**codex, *id, *model_list); !attached) {
      return fail(attached.error());
    }
  } else if (!start.official && native) {
    if (auto enabled = enable_native_model_discovery(**codex, *id, start.connection.base_url); !enabled) {
      return fail(enabled.error());
    }
  }
  // The steps above amend the plan through its id, so they must come before it is applied.
  auto answer = apply_config_plan(**codex, *id, /*back_up=*/true);
  if (!answer) return fail(answer.error());
  // Old backups are pruned only after a successful apply, still under the Codex group, and the
  // apply's answer is handed on through the pruning.
  return prune_codex_backups(std::move(*answer), (*codex)->data_dir);
}

}  // namespace

// Turns a missing version into a message for the user, so the caller can stop before it asks the
// relay for models.
Result<std::string> require_runtime_version(const std::optional<std::string>& version) {
  if (!version) return fail(std::string(kNoRuntimeVersionMessage));
  return *version;
}

Result<Json> configure_codex(AppState& state, const ConfigureArgs& args) {
  std::uint64_t sequence = 0;
  {
    // The block releases the intake mutex before the operation lock is taken. plan_and_apply takes
    // them the other way round, so holding on here could deadlock. Noting the sequence this early
    // also makes a link that arrives while this run queues for the operation lock count as newer.
    auto incoming = lock_incoming_state(state.incoming);
    if (!incoming) return fail(incoming.error());
    sequence = (*incoming)->sequence;
  }
  return configure_codex_from(state, args, CodexConfigureRun{sequence});
}

Result<Json> configure_codex_from(AppState& state, const ConfigureArgs& args, const CodexConfigureRun& run) {
  auto runtime = state.runtime.lock();
  // A refused revision asks the template service nothing and leaves its cache alone.
  auto start = settle_connection(state, args, run.from_link);
  if (!start) return fail(start.error());
  // Only a failure is looked at here; the later steps take the runtime itself, not this result, so
  // they must follow this call.
  auto resolved = resolve_codex_templates(*runtime, std::nullopt, /*force=*/true, /*adopt_latest=*/false,
                                          default_template_run_host(*runtime));
  if (!resolved) return fail(resolved.error());

  auto candidates = resolve_selection(runtime->installations, runtime->selection);
  if (!candidates) return fail(candidates.error());
  // Required even when no model list will be fetched, so an unknown version stops native and
  // official writes too.
  auto version = require_runtime_version(pick_model_client_version(*candidates));
  if (!version) return fail(version.error());
  auto template_value = check_native_catalog_support(*runtime);
  if (!template_value) return fail(template_value.error());
  const bool native = uses_native_catalog(*template_value);

  // The only network wait after the template service; no mutex is held.
  std::optional<Json> model_list;
  // Native templates and the official channel need no relay list. A failed fetch is no error:
  // `model_list` stays empty and the write goes on.
  if (!native && !start->official && runtime->http_client) {
    auto fetched = fetch_codex_model_list(start->connection.base_url, start->connection.api_key, *version,
                                          *runtime->http_client);
    // A list Codex could not load as its catalog is set aside like a failed fetch.
    if (fetched && is_loadable_codex_catalog(*fetched)) model_list = std::move(*fetched);
  }
  return plan_and_apply(state, args, run, *start, *template_value, native, model_list);
}

Result<Json> preview_codex(AppState& state, const PreviewArgs& args) {
  // The lambda's end releases the operation lock before the Codex group is taken, so the preview
  // never holds both.
  Result<Json> template_value = [&] {
    auto runtime = state.runtime.lock();
    return check_native_catalog_support(*runtime);
  }();
  if (!template_value) return fail(template_value.error());
  const bool native = uses_native_catalog(*template_value);

  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  auto doc = read_selected_document(**codex);
  if (!doc) return fail(doc.error());
  // Taken from the file as it is now and the requested channel, the same test settle_connection
  // makes for a page's write.
  const bool official = uses_official_channel(*doc, args.model_channel);
  auto base_url = normalize_api_base_url(args.base_url);
  if (!base_url) return fail(base_url.error());
  auto provider_id = choose_relay_provider_id(*doc, *base_url);
  if (!provider_id) return fail(provider_id.error());
  auto model = validate_model_id(args.model);
  if (!model) return fail(model.error());

  // The mask text takes the key's place, so the rendered preview shows no real key.
  Json settings = build_relay_settings({*base_url, std::string(kMaskText), *model}, args.keep_official_login,
                                       *template_value, *provider_id, official);
  // Merging into an empty document, rendering and parsing again proves the settings are valid TOML
  // before they are adjusted as JSON.
  toml::Document scratch;
  if (auto merged = merge_settings_into_toml(scratch, settings); !merged) return fail(merged.error());
  auto reread = toml::Document::parse(render_toml_document(scratch));
  if (!reread) return fail(std::string(kPreviewInvalidMessage));
  Json value = toml::to_json(*reread);

  Json& provider = value["model_providers"][*provider_id];
  // Tests presence, not truth: an explicit false in the file is carried over as well, while an
  // absent or non-boolean value leaves the template's own.
  if (auto websockets = doc->find({"model_providers", *provider_id, "supports_websockets"}).as_bool()) {
    provider["supports_websockets"] = *websockets;
  }
  // The official channel gets neither setting from here; a relay with a native template gets the
  // provider but no catalog path.
  if (!official) {
    value["model_provider"] = *provider_id;
    if (!native) {
      auto catalog = models_cache_path(**codex);
      if (!catalog) return fail(catalog.error());
      // The dump is only a test, so a path that cannot be written as JSON is refused before it
      // enters `value`.
      if (!dump_json(Json(catalog->native()))) return fail(std::string(kCatalogPathInvalidMessage));
      value["model_catalog_json"] = catalog->native();
    }
  }
  if (auto tier = doc->get_string({"service_tier"})) value["service_tier"] = *tier;
  if (auto fast = doc->find({"features", "fast_mode"}).as_bool()) value["features"]["fast_mode"] = *fast;

  // A second empty document, so the preview shows just these settings and not the rest of the
  // user's file.
  toml::Document shown;
  if (auto merged = merge_settings_into_toml(shown, value); !merged) return fail(merged.error());
  // Applied last, over the tier and fast mode carried from the file; without a requested speed
  // those stay as they were.
  if (args.speed) {
    if (auto sped = apply_speed_setting(shown, *args.speed); !sped) return fail(sped.error());
  }
  return Json(render_toml_document(shown));
}

}  // namespace lumivane::commands

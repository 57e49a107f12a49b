/*
 * Replaces the relay address and key in one call: it compares the caller's view with the disk,
 * checks the new values, edits the parsed document and hands the text to apply_config_plan as a
 * plan used at once. The document is edited only in memory, so a failure before the plan is stored
 * leaves the files and codex.plans as they were. Values tied to the old address move only if they
 * equal it exactly; a catalog URL or header set to something else stays.
 */
#include "config/codex_connection_update.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "rules/api_key_rule.h"
#include "config/codex_backups.h"
#include "config/codex_plan.h"
#include "config/codex_config_path.h"
#include "config/codex_document.h"
#include "config/codex_switches.h"
#include "store/file_store.h"
#include "config/native_catalog.h"
#include "config/relay_provider.h"
#include "rules/base_url.h"
#include "support/uuid.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kModelsSuffix = "/models";
constexpr std::string_view kActorHeader = "x-openai-actor-authorization";

// Compares parsed components without looking at the disk: "/a//b" equals "/a/b", but "/a/./b" does
// not.
bool same_components(const fs::path& a, const fs::path& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Moves the values that held the old address; the restore record to write
// with the file when the catalog URL moved.
Result<std::optional<NativeRestoreFile>> move_address_values(const CodexState& codex, toml::Document& doc,
                                                             const std::string& old_url, const std::string& new_url) {
  const std::string id(kRelayProviderId);
  std::optional<NativeRestoreFile> restore;
  // Both addresses arrive normalised, and the match is on the whole text: the old address plus
  // "/models" moves, the same text with a query or a closing slash does not.
  const std::string old_catalog = old_url + std::string(kModelsSuffix);
  const std::string new_catalog = new_url + std::string(kModelsSuffix);
  if (doc.get_string({"model_providers", id, "model_catalog_url"}) == old_catalog) {
    if (auto set = doc.set({"model_providers", id, "model_catalog_url"}, toml::Scalar::string(new_catalog)); !set) {
      return fail(set.error());
    }
    auto record = parse_native_catalog_state(codex);
    if (!record) return fail(record.error());
    // A record for another provider or another URL is left alone. A matching one is only returned,
    // not written, so that the plan writes it together with the configuration and can undo both.
    if (*record && (*record)->provider == id && (*record)->url == old_catalog) {
      (*record)->url = new_catalog;
      auto path = native_catalog_state_path(codex);
      if (!path) return fail(path.error());
      restore = NativeRestoreFile{std::move(*path), serialize_native_catalog_state(**record)};
    }
  }
  const toml::Path header{"model_providers", id, "http_headers", std::string(kActorHeader)};
  if (doc.get_string(header) == old_url) {
    if (auto set = doc.set(header, toml::Scalar::string(new_url)); !set) return fail(set.error());
  }
  return restore;
}

}  // namespace

Status update_codex_connection(CodexState& codex, const CodexConnectionUpdate& update) {
  auto path = resolve_codex_config_path(codex.default_config_path, codex.selected_config_path);
  if (!path) return fail(path.error());
  auto before = read_config_file(*path);
  if (!before) return fail(before.error());
  // Only compared: the path the caller sends is never opened.
  if (!same_components(fs::path(update.file), *path) || update.revision != fingerprint_contents(*before)) {
    return fail(std::string(kConfigChangedMessage));
  }
  auto base_url = normalize_api_base_url(update.base_url);
  if (!base_url) return fail(base_url.error());
  auto key = validate_api_key(update.api_key);
  if (!key) return fail(key.error());
  auto doc = parse_config_toml(*before);
  if (!doc) return fail(doc.error());
  if (doc->find({"profile"})) return fail(std::string(kDefaultProfileMessage));
  auto old_url = read_provider_base_url(*doc, kRelayProviderId);
  // This call changes an existing relay only. Without a valid stored address there is nothing to
  // move from, and no provider is added.
  if (!old_url) return fail(std::string(kRelayKeyMissingMessage));

  std::optional<NativeRestoreFile> restore;
  // Both sides are normalised, so another spelling of the same address does not count as a move.
  if (*old_url != *base_url) {
    auto moved = move_address_values(codex, *doc, *old_url, *base_url);
    if (!moved) return fail(moved.error());
    restore = std::move(*moved);
  }
  const Json settings = {{"model_providers",
                          {{std::string(kRelayProviderId),
                            {{"base_url", *base_url}, {"experimental_bearer_token", *key}}}}}};
  if (auto merged = merge_settings_into_toml(*doc, settings); !merged) return fail(merged.error());
  std::string text = render_toml_document(*doc);
  // Stops before the pending plans are cleared or a backup is made, so repeating the same address
  // and key has no effect.
  if (*before && text == **before) return {};

  const std::string id = format_plan_id(new_uuid_v4());
  // Plans still waiting were built on the bytes about to be replaced and could no longer pass the
  // check in apply_config_plan.
  codex.plans.clear();
  // The null template makes the backup record carry none; the empty slot after it means no relay
  // catalog is written.
  store_pending_plan(codex, id,
                     ConfigPlan{*path, std::move(*before), std::move(text), std::chrono::steady_clock::now(), Json(nullptr), std::nullopt,
                                std::move(restore)});
  auto applied = apply_config_plan(codex, id, /*back_up=*/true);
  if (!applied) return fail(applied.error());
  // The answer is the summary; the backup id and a pruning warning are not shown.
  (void)prune_codex_backups(std::move(*applied), codex.data_dir);
  return {};
}

}  // namespace lumivane

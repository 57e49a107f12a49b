/*
 * Carries a configuration change through two steps: planning builds the new text in memory, and
 * applying writes it later if nothing moved in between. A new plan replaces the pending ones,
 * attach_relay_model_catalog may amend it, and apply_config_plan removes it from codex.plans
 * before checking it, so an id works once. The before bytes kept in the plan tie the steps
 * together, as the disk must still match them both before and after the backup is made. Side files
 * go to disk ahead of the configuration and are put back when a write fails.
 */
#include "config/codex_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "config/codex_config_path.h"
#include "config/codex_document.h"
#include "config/matching.h"
#include "config/model_catalog_check.h"
#include "config/native_catalog.h"
#include "config/relay_provider.h"
#include "config/selection.h"
#include "config/templates.h"
#include "network/models.h"
#include "rules/api_key_rule.h"
#include "rules/base_url.h"
#include "rules/model_id.h"
#include "rules/plain_directory.h"
#include "support/json_reader.h"
#include "support/semver/version.h"
#include "support/uuid.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

// A generated text the guarded read would refuse is never written.
constexpr std::string_view kGeneratedTooLargeMessage = "生成的配置超过 2 MB，已保留原文件。";

bool same_components(const fs::path& a, const fs::path& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

Result<fs::path> resolve_selected(const CodexState& codex) {
  return resolve_codex_config_path(codex.default_config_path, codex.selected_config_path);
}

Status check_generated_size(std::string_view text) {
  if (text.size() > kConfigFileLimit) return fail(std::string(kGeneratedTooLargeMessage));
  return {};
}

// JSON text must be UTF-8, so the serialiser serves as the test: a path with other bytes makes it
// fail.
bool is_valid_utf8_path(const fs::path& path) { return dump_json(Json(path.native())).has_value(); }

// Gives a complete JSON value in both cases: the bare word null for no value, a quoted and escaped
// string otherwise. Even an empty string stays distinct from none.
std::string json_string_or_null(const std::optional<std::string>& value) {
  if (!value) return "null";
  return dump_json_lossy(Json(*value));
}

std::unexpected<std::string> changed() { return fail(std::string(kConfigChangedMessage)); }

// Confirms the file on disk still holds the plan's before bytes.
Status ensure_plan_bytes(const ConfigPlan& plan, const FileOps& ops) {
  auto current = read_config_file(plan.path, ops);
  if (!current) return fail(current.error());
  if (fingerprint_contents(*current) != fingerprint_contents(plan.before)) return changed();
  return {};
}

// A side file of a plan. old_bytes is filled by write_all before the first write; if it is still
// empty after that, the file did not exist and undoing means removing it.
struct StagedFile {
  fs::path path;
  std::string bytes;
  FileContents old_bytes;
};

// The order here is the write order: the record of the previous catalog setting comes before the
// catalog it belongs to, under the same name with another extension. The configuration is not in
// the list, because write_all writes it last and undoes the list if that fails.
std::vector<StagedFile> staged_files(const ConfigPlan& plan) {
  std::vector<StagedFile> staged;
  if (plan.relay_catalog) {
    fs::path previous = plan.relay_catalog->path;
    previous.replace_extension(std::string(kCatalogRestoreExtension));
    staged.push_back({previous, plan.relay_catalog->previous_text, std::nullopt});
    staged.push_back({plan.relay_catalog->path, plan.relay_catalog->bytes, std::nullopt});
  }
  if (plan.native_restore) staged.push_back({plan.native_restore->path, plan.native_restore->contents, std::nullopt});
  return staged;
}

// Puts every staged file back as it was; the first failure is the message.
Status roll_back(const std::vector<StagedFile>& staged, const FileOps& ops) {
  for (const StagedFile& file : staged) {
    if (file.old_bytes) {
      AtomicWriteOptions write_options;
      write_options.ops = &ops;
      if (auto restored = write_file_atomically(file.path, *file.old_bytes, write_options); !restored) return restored;
      continue;
    }
    struct stat st {};
    // A file that was absent before and is absent now was never reached by the writes, so there is
    // nothing to undo. lstat looks at the entry itself, not at what a link points to.
    if (ops.lstat(file.path.c_str(), &st) != 0) continue;
    if (ops.unlink(file.path.c_str()) != 0) return fail(std::string(kFileAccessMessage));
  }
  return {};
}

Status write_all(const ConfigPlan& plan, std::vector<StagedFile>& staged, const FileOps& ops) {
  AtomicWriteOptions write_options;
  write_options.ops = &ops;
  // All old bytes are read before anything is written, so an unreadable side file ends the call
  // with the disk unchanged and roll_back has what it needs for every entry.
  for (StagedFile& file : staged) {
    auto old_bytes = read_config_file(file.path, ops);
    if (!old_bytes) return fail(old_bytes.error());
    file.old_bytes = std::move(*old_bytes);
  }
  Status written;
  // Stops at the first failure. roll_back may then also visit files not yet written, which only
  // puts the same bytes back.
  for (const StagedFile& file : staged) {
    written = write_file_atomically(file.path, file.bytes, write_options);
    if (!written) break;
  }
  // The configuration comes last because it can name the catalog: it must not point to a file that
  // is not there yet. Its text can hold the bearer token, hence the separate writer.
  if (written) written = write_secret_file_atomically(plan.path, plan.new_text, write_options);
  if (written) return {};
  // When undoing fails too, that error replaces the one from the write, since the side files may
  // then no longer be as they were.
  if (auto undone = roll_back(staged, ops); !undone) return undone;
  return written;
}

}  // namespace

Result<SnapshotRead> read_codex_snapshot(const CodexState& codex) {
  auto path = resolve_selected(codex);
  if (!path) return fail(path.error());
  auto content = read_config_file(*path);
  if (!content) return fail(content.error());
  // The selection is kept as selected, not resolved. The bytes travel with their fingerprint, so a
  // caller can go on with exactly what was measured.
  ConfigSnapshot snapshot{codex.selected_config_path, fingerprint_contents(*content)};
  return SnapshotRead{std::move(snapshot), std::move(*content)};
}

Result<ConfigSnapshot> snapshot_codex_config(const CodexState& codex) {
  auto read = read_codex_snapshot(codex);
  if (!read) return fail(read.error());
  return std::move(read->snapshot);
}

Status ensure_config_unchanged(const CodexState& codex, const ConfigSnapshot& earlier) {
  auto now = snapshot_codex_config(codex);
  if (!now) return fail(now.error());
  // The fingerprint alone is not enough: selecting another file with the same bytes must count as
  // a change too.
  if (!same_components(now->selected_config_path, earlier.selected_config_path) ||
      now->fingerprint != earlier.fingerprint) {
    return changed();
  }
  return {};
}

// A given channel decides without a look at the document. Otherwise the stored state counts as
// official only if model_provider is "openai" and the relay still has a valid address and key; if
// one of these is missing, the answer is false.
bool uses_official_channel(const toml::Document& doc, std::optional<ModelChannel> channel) {
  if (channel) return *channel == ModelChannel::official;
  const std::string id(kRelayProviderId);
  if (!read_provider_base_url(doc, id)) return false;
  auto key = doc.get_string({"model_providers", id, "experimental_bearer_token"});
  if (!key || !validate_api_key(*key)) return false;
  return doc.get_string({"model_provider"}) == "openai";
}

bool supports_native_catalog(std::optional<std::string_view> version) {
  if (!version) return false;
  auto parsed = semver::Version::parse(*version);
  auto minimum = semver::Version::parse(kNativeCatalogMinimumVersion);
  // The minimum version itself passes. A version that does not parse counts as unsupported rather
  // than as an error.
  return parsed && minimum && !(*parsed < *minimum);
}

// Ids are exact map keys, so one spelling is needed. The unsigned char parameter matters because
// std::tolower is undefined for negative values.
std::string format_plan_id(std::string_view uuid) {
  std::string id(uuid);
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
  return id;
}

void store_pending_plan(CodexState& codex, const std::string& id, ConfigPlan plan) {
  // Shared ownership lets apply_config_plan go on using a plan after its map entry is erased.
  codex.plans[id] = std::make_shared<ConfigPlan>(std::move(plan));
}

// The pointer is borrowed from the map and null for an unknown id; do not keep it across a call
// that clears or erases plans.
ConfigPlan* find_pending_plan(CodexState& codex, std::string_view id) {
  auto found = codex.plans.find(std::string(id));
  return found == codex.plans.end() ? nullptr : found->second.get();
}

Result<fs::path> models_cache_path(const CodexState& codex) {
  auto path = resolve_selected(codex);
  if (!path) return fail(path.error());
  return path->parent_path() / std::string(kModelsCacheFileName);
}

Result<fs::path> native_catalog_restore_path(const CodexState& codex) { return native_catalog_state_path(codex); }

Result<std::string> plan_codex_config(CodexState& codex, const Connection& connection,
                                      std::optional<bool> keep_official_login, const Json& template_value,
                                      std::optional<ModelChannel> channel, std::optional<Speed> speed,
                                      const PlanOptions& options) {
  const std::optional<ConfigSnapshot>& earlier = options.unchanged_since;
  // A changed selection is caught before any file is read; the fingerprint has to wait until the
  // content is there.
  if (earlier && !same_components(codex.selected_config_path, earlier->selected_config_path)) return changed();
  auto base_url = normalize_api_base_url(connection.base_url);
  if (!base_url) return fail(base_url.error());
  auto model = validate_model_id(connection.model);
  if (!model) return fail(model.error());
  auto path = resolve_selected(codex);
  if (!path) return fail(path.error());
  auto before = read_config_file(*path);
  if (!before) return fail(before.error());
  // Compares the very bytes that become the plan's before content. A second read here would leave
  // a gap in which the file could change.
  if (earlier && fingerprint_contents(*before) != earlier->fingerprint) return changed();
  auto doc = parse_config_toml(*before);
  if (!doc) return fail(doc.error());
  // Decided from the document as it was read, before the steps below edit it.
  const bool official = uses_official_channel(*doc, channel);

  std::string api_key = connection.api_key;
  // An empty key asks for the stored one, which is reused only for the same normalised address. A
  // missing token stays empty and is left to the key rule.
  if (api_key.empty()) {
    if (!find_relay_provider_id(*doc, *base_url)) return fail(std::string(kNoReusableKeyMessage));
    api_key = doc->get_string({"model_providers", std::string(kRelayProviderId), "experimental_bearer_token"})
                  .value_or("");
  }
  auto key = validate_api_key(api_key);
  if (!key) return fail(key.error());

  if (official) {
    if (auto left = leave_native_catalog(codex, *doc); !left) return fail(left.error());
  }
  const Connection planned{*base_url, *key, *model};
  // One document from the read to the new text; the new text must read back.
  const bool keep = keep_official_login.value_or(stored_keep_official_login(*doc));
  if (auto rewritten = rewrite_relay_provider_in(*doc, planned, keep, template_value, official);
      !rewritten) {
    return fail(rewritten.error());
  }
  if (speed) {
    if (auto set = apply_speed_setting(*doc, *speed); !set) return fail(set.error());
  }
  if (auto check = doc->reread(); !check) return fail(check.error());
  std::string text = doc->take_text();
  if (auto size = check_generated_size(text); !size) return fail(size.error());

  const std::string id = format_plan_id(new_uuid_v4());
  // Reached only after every check has passed, so a failed planning leaves an earlier plan in
  // place. From here on the new plan is the only one pending.
  codex.plans.clear();
  // The two empty slots are the relay catalog, which attach_relay_model_catalog may fill, and the
  // native restore record.
  store_pending_plan(codex, id,
                     ConfigPlan{*path, std::move(*before), std::move(text), options.now(),
                                template_identity(template_value), std::nullopt, std::nullopt});
  return id;
}

// Works on the text of the pending plan, not on the file. The plan itself is assigned to only in
// the last two steps, so an error before them leaves it as it was and still applicable.
Status attach_relay_model_catalog(CodexState& codex, std::string_view plan_id, const Json& model_list) {
  auto models = parse_codex_model_list(model_list);
  if (!models) return fail(models.error());
  if (models->empty()) return fail(std::string(kNoModelsMessage));
  // Codex would not start with a catalog it cannot read.
  if (!is_loadable_codex_catalog(model_list)) return fail(std::string(kCatalogInvalidMessage));
  ConfigPlan* plan = find_pending_plan(codex, plan_id);
  if (plan == nullptr) return fail(std::string(kPlanGoneMessage));
  auto doc = toml::Document::parse(plan->new_text);
  if (!doc) return fail(doc.error());
  if (auto cleared = clear_native_model_discovery(codex, *doc); !cleared) return fail(cleared.error());
  // Must run before model_catalog_json is set below: its result is the earlier setting, which goes
  // into the restore record beside the catalog.
  auto previous = restore_previous_model_catalog(codex, *doc);
  if (!previous) return fail(previous.error());
  auto bytes = dump_json(model_list);
  if (!bytes) return fail(std::string(kCatalogInvalidMessage));
  auto path = models_cache_path(codex);
  if (!path) return fail(path.error());
  // The path becomes a TOML string, and TOML text must be UTF-8.
  if (!is_valid_utf8_path(*path)) return fail(std::string(kCatalogPathInvalidMessage));
  if (auto set = doc->set({"model_catalog_json"}, toml::Scalar::string(path->string())); !set) {
    return fail(set.error());
  }
  std::string rendered = render_toml_document(*doc);
  if (auto size = check_generated_size(rendered); !size) return fail(size.error());
  plan->new_text = std::move(rendered);
  plan->relay_catalog = RelayCatalogFile{*path, std::move(*bytes), json_string_or_null(*previous)};
  return {};
}

Result<Json> apply_config_plan(CodexState& codex, std::string_view plan_id, bool back_up,
                               const ApplyOptions& options) {
  auto found = codex.plans.find(std::string(plan_id));
  if (found == codex.plans.end()) return fail(std::string(kPlanExpiredMessage));
  const std::shared_ptr<ConfigPlan> plan = found->second;
  // Erased before the checks, so an expired or refused plan cannot be tried again; the caller has
  // to plan anew. The shared pointer above keeps the plan alive until this call returns.
  codex.plans.erase(found);

  // The cast drops fractions of a second: an age of 60.9 s counts as 60 s and would still pass a
  // limit of 60 s.
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(options.now() - plan->created);
  if (age > kPlanLifetime) return changed();
  auto path = resolve_selected(codex);
  if (!path) return fail(path.error());
  // The selection may have changed while the plan waited, so it is resolved again and must lead to
  // the planned file.
  if (!same_components(*path, plan->path)) return changed();
  if (auto same = ensure_plan_bytes(*plan, *options.ops); !same) return fail(same.error());
  if (auto size = check_generated_size(plan->new_text); !size) return fail(size.error());

  std::error_code error;
  const fs::path folder = plan->path.parent_path();
  // Only the default selection may have a missing folder, the same exception the path resolver
  // makes. The error_code form does not throw, and an error reads as "does not exist".
  if (!fs::exists(folder, error) && same_components(codex.selected_config_path, codex.default_config_path)) {
    if (auto made = ensure_plain_directory(folder); !made) return fail(made.error());
  }

  std::optional<std::string> backup_id;
  if (back_up) {
    // Made before the first write, so the replaced bytes are already stored when the target
    // changes. If it fails, the target is not touched. A null template is passed as none.
    auto made = create_codex_backup(codex.data_dir, plan->path, plan->before, plan->new_text,
                                    kCodexBackupKindConfigure,
                                    plan->template_identity.is_null() ? std::nullopt
                                                                      : std::optional<Json>(plan->template_identity),
                                    options.backup);
    if (!made) return fail(made.error());
    backup_id = made->id;
  }
  // Repeats the check because making the backup takes time in which another program may save the
  // file. On a mismatch the backup stays and the target is not written.
  if (auto same = ensure_plan_bytes(*plan, *options.ops); !same) return fail(same.error());

  std::vector<StagedFile> staged = staged_files(*plan);
  if (auto written = write_all(*plan, staged, *options.ops); !written) return fail(written.error());

  // Judges by what is on disk, not by the result of the write. A mismatch is only reported;
  // nothing is rolled back at this point.
  auto written_back = fingerprint_file(plan->path, *options.ops);
  if (!written_back || *written_back != fingerprint_contents(plan->new_text)) {
    return fail(std::string(kVerifyFailedMessage));
  }
  Json answer = Json::object();
  answer["file"] = plan->path.string();
  // Without a backup the key is left out, and prune_codex_backups then returns the answer without
  // pruning.
  if (backup_id) answer["backupId"] = *backup_id;
  return answer;
}

}  // namespace lumivane

namespace lumivane {

// Resolves the selected installations, picks the template for them and returns it. Versions matter
// only if that template uses the native catalog; then each candidate must support it, and one
// without a known version fails the check.
Result<Json> check_native_catalog_support(const CodexRuntimeState& runtime) {
  auto candidates = resolve_selection(runtime.installations, runtime.selection);
  if (!candidates) return fail(candidates.error());
  if (!runtime.templates) return fail(std::string(kNoMatchingTemplate));
  auto chosen = resolve_template_for_request(*runtime.templates, build_template_request(*candidates));
  if (!chosen) return fail(chosen.error());
  if (uses_native_catalog(*chosen)) {
    // std::all_of is true for an empty range, so the separate test keeps an empty selection from
    // passing as supported.
    const bool all_support = !candidates->empty() && std::all_of(candidates->begin(), candidates->end(),
                                                                 [](const Installation& candidate) {
                                                                   return supports_native_catalog(
                                                                       candidate.runtime_version);
                                                                 });
    if (!all_support) return fail(std::string(kNativeCatalogUnsupportedMessage));
  }
  return chosen;
}

}  // namespace lumivane

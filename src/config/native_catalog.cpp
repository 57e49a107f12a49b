/*
 * Points a Codex configuration at a model list address under the relay's base URL, and undoes
 * that. Enabling rewrites the text of a pending plan and attaches a record of the values it
 * replaces. Clearing later reads that record and puts the values back, but only while the
 * configuration still holds the recorded address. Apart from this, a `model_catalog_json` path
 * that the program manages has a restore file beside it holding the earlier value; leaving the
 * native catalog clears first and then restores from that file.
 */
#include "config/native_catalog.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "config/codex_config_path.h"
#include "config/codex_plan.h"
#include "config/relay_provider.h"
#include "rules/base_url.h"
#include "store/file_store.h"
#include "support/ascii.h"
#include "support/json_reader.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCatalogsFolderName = "catalogs";
constexpr std::string_view kCatalogStemPrefix = "catalog-";
constexpr std::string_view kModelsSuffix = "/models";

Result<std::optional<NativeCatalogState>> invalid_state() { return fail(std::string(kNativeStateInvalidMessage)); }

bool is_hex_digits(std::string_view text, std::size_t count) {
  return text.size() == count &&
         std::all_of(text.begin(), text.end(), [](char c) { return ascii_hex_value(c) >= 0; });
}

// Compares paths part by part, so a doubled separator makes no difference. Nothing is resolved on
// disk: `..` and symbolic links count as they are written.
bool same_components(const fs::path& a, const fs::path& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Reads one optional field: missing and null are none; any other type fails.
template <class T>
bool read_optional(const Json& value, std::optional<T>& out) {
  // `out` stays untouched for null, so callers must pass an empty optional. T is either bool or a
  // type read from a JSON string.
  if (value.is_null()) return true;
  if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) return false;
  } else {
    if (!value.is_string()) return false;
  }
  out = value.get<T>();
  return true;
}

// Shared by the array and the object form of the record, so both obey the same rule: provider and
// address must be strings, the three earlier values may be null.
Result<std::optional<NativeCatalogState>> state_from_fields(const Json& provider, const Json& url,
                                                            const Json& previous_url, const Json& previous_feature,
                                                            const Json& previous_catalog) {
  if (!provider.is_string() || !url.is_string()) return invalid_state();
  NativeCatalogState state;
  state.provider = provider.get<std::string>();
  state.url = url.get<std::string>();
  if (!read_optional(previous_url, state.previous_url) || !read_optional(previous_feature, state.previous_feature) ||
      !read_optional(previous_catalog, state.previous_catalog)) {
    return invalid_state();
  }
  return std::optional<NativeCatalogState>(std::move(state));
}

Json json_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// lstat does not follow a symbolic link, so a link is refused even when it leads to a regular
// file.
bool is_regular_file_no_follow(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

fs::path with_extension(fs::path path, std::string_view extension) {
  path.replace_extension(std::string(extension));
  return path;
}

}  // namespace

// The record lies beside the configuration file in force and takes its stem, so it follows the
// selected file.
Result<fs::path> native_catalog_state_path(const CodexState& codex) {
  auto config = resolve_codex_config_path(codex.default_config_path, codex.selected_config_path);
  if (!config) return fail(config.error());
  return with_extension(*config, kNativeStateExtension);
}

std::string serialize_native_catalog_state(const NativeCatalogState& state) {
  Json record = Json::object();
  record["provider"] = state.provider;
  record["url"] = state.url;
  // An earlier value that did not exist is written as null and read back as none, which tells
  // clearing to leave the key out instead of setting it.
  record["previous_url"] = json_or_null(state.previous_url);
  record["previous_feature"] = state.previous_feature ? Json(*state.previous_feature) : Json(nullptr);
  record["previous_catalog"] = json_or_null(state.previous_catalog);
  return dump_json_lossy(record);
}

Result<std::optional<NativeCatalogState>> parse_native_catalog_state_text(std::string_view text) {
  auto value = read_json(text);
  if (!value) return invalid_state();
  if (value->is_null()) return std::optional<NativeCatalogState>();
  // The array form holds exactly five values in a fixed order: provider, address, earlier address,
  // earlier feature flag, earlier catalog.
  if (value->is_array()) {
    if (value->size() != 5) return invalid_state();
    const Json& a = *value;
    return state_from_fields(a[0], a[1], a[2], a[3], a[4]);
  }
  if (!value->is_object()) return invalid_state();
  // A missing key reads as null, so the three earlier values may be left out of the object.
  auto field = [&](const char* key) -> Json {
    auto found = value->find(key);
    return found == value->end() ? Json(nullptr) : *found;
  };
  if (!value->contains("provider") || !value->contains("url")) return invalid_state();
  return state_from_fields(field("provider"), field("url"), field("previous_url"), field("previous_feature"),
                           field("previous_catalog"));
}

Result<std::optional<NativeCatalogState>> parse_native_catalog_state(const CodexState& codex) {
  auto path = native_catalog_state_path(codex);
  if (!path) return fail(path.error());
  auto content = read_config_file(*path);
  if (!content) return fail(content.error());
  // No file means that no record was kept, which is not an error; a file whose text does not parse
  // is one.
  if (!*content) return std::optional<NativeCatalogState>();
  return parse_native_catalog_state_text(**content);
}

// A managed path must pass two tests: it has a place and name the program uses, and its restore
// file exists. Failing either, it is treated as the user's own.
bool is_managed_catalog_path(const CodexState& codex, std::string_view path_text) {
  const fs::path path{std::string(path_text)};
  bool recognised = false;
  auto config = resolve_codex_config_path(codex.default_config_path, codex.selected_config_path);
  if (auto cache = models_cache_path(codex); cache && same_components(path, *cache)) recognised = true;
  if (!recognised && path.has_filename()) {
    const fs::path folder = path.parent_path();
    const std::string extension = path.extension().string();
    const std::string stem = path.stem().string();
    if (extension == ".json") {
      const fs::path data_catalogs = codex.data_dir / std::string(kCatalogsFolderName);
      // The folder decides which name is expected: 64 hex digits in the data folder, or `catalog-`
      // and 64 hex digits in the folder beside the configuration file. A name of the other form is
      // not recognised.
      if (same_components(folder, data_catalogs)) {
        recognised = is_hex_digits(stem, 64);
      } else if (config && same_components(folder, config->parent_path() / std::string(kCatalogsFolderName))) {
        recognised = stem.starts_with(kCatalogStemPrefix) &&
                     is_hex_digits(std::string_view(stem).substr(kCatalogStemPrefix.size()), 64);
      }
    }
  }
  // Without the restore file there would be nothing to put back, so the right name alone is not
  // enough.
  return recognised && is_regular_file_no_follow(with_extension(path, kCatalogRestoreExtension));
}

// Works out what `model_catalog_json` should return to, without changing `doc`. None means that
// the key should be absent; a path that is not managed comes back as it is; for a managed one the
// restore file holds a JSON string, or null for none.
Result<std::optional<std::string>> restore_previous_model_catalog(const CodexState& codex,
                                                                  const toml::Document& doc) {
  std::optional<std::string> current = doc.get_string({"model_catalog_json"});
  if (!current) return std::optional<std::string>();
  if (!is_managed_catalog_path(codex, *current)) return current;
  auto content = read_config_file(with_extension(fs::path(*current), kCatalogRestoreExtension));
  if (!content) return fail(content.error());
  if (!*content) return fail(std::string(kCatalogRestoreMissingMessage));
  auto value = read_json(**content);
  if (!value || !(value->is_string() || value->is_null())) return fail(std::string(kCatalogRestoreInvalidMessage));
  if (value->is_null()) return std::optional<std::string>();
  return std::optional<std::string>(value->get<std::string>());
}

// Edits `doc` step by step, so after a failure it may be half restored and must not be used;
// enable_native_model_discovery therefore passes a copy.
Status clear_native_model_discovery(const CodexState& codex, toml::Document& doc) {
  auto record = parse_native_catalog_state(codex);
  if (!record) return fail(record.error());
  if (!*record) return {};
  const NativeCatalogState& state = **record;
  const toml::Path provider_path = {"model_providers", state.provider};
  // A missing or different address means the configuration was changed after the record was made.
  // Then the whole record is ignored, the feature flag and the catalog path included.
  if (doc.get_string({"model_providers", state.provider, "model_catalog_url"}) != state.url) return {};
  if (!doc.find(provider_path).is_table()) return fail(std::string(kProviderInvalidMessage));
  toml::Path url_path = provider_path;
  url_path.push_back("model_catalog_url");
  // The key is removed first, so it ends up absent when there was no earlier address.
  if (auto removed = doc.remove(url_path); !removed) return removed;
  if (state.previous_url) {
    if (auto set = doc.set(url_path, toml::Scalar::string(*state.previous_url)); !set) return set;
  }
  // Enabling sets this flag to true, so a flag that is now false or missing was changed since and
  // stays as it is.
  if (doc.find({"features", "api_key_model_discovery"}).as_bool() == true) {
    if (!doc.find({"features"}).is_table()) return fail(std::string(kFeaturesInvalidMessage));
    if (auto removed = doc.remove({"features", "api_key_model_discovery"}); !removed) return removed;
    if (state.previous_feature) {
      auto set = doc.set({"features", "api_key_model_discovery"}, toml::Scalar::boolean(*state.previous_feature));
      if (!set) return set;
    }
  }
  // Enabling took this key out of the configuration; if it is there again, the newer value wins
  // over the recorded one.
  if (!doc.find({"model_catalog_json"}) && state.previous_catalog) {
    if (auto set = doc.set({"model_catalog_json"}, toml::Scalar::string(*state.previous_catalog)); !set) return set;
  }
  return {};
}

Status leave_native_catalog(const CodexState& codex, toml::Document& doc) {
  // Clearing comes first because it may put `model_catalog_json` back, and the managed test below
  // has to see that value.
  if (auto cleared = clear_native_model_discovery(codex, doc); !cleared) return cleared;
  std::optional<std::string> current = doc.get_string({"model_catalog_json"});
  if (!current || !is_managed_catalog_path(codex, *current)) return {};
  // This must run before the removal, because the lookup starts from the path still held in `doc`.
  auto previous = restore_previous_model_catalog(codex, doc);
  if (!previous) return fail(previous.error());
  if (auto removed = doc.remove({"model_catalog_json"}); !removed) return removed;
  if (*previous) return doc.set({"model_catalog_json"}, toml::Scalar::string(**previous));
  return {};
}

// Changes only the pending plan, and returns whether its new text differs from the text before.
// The earlier values come from the old text, the provider from the new one.
Result<bool> enable_native_model_discovery(CodexState& codex, std::string_view plan_id, std::string_view base_url) {
  const ConfigPlan* plan = find_pending_plan(codex, plan_id);
  if (plan == nullptr) return fail(std::string(kPlanGoneMessage));
  const FileContents before = plan->before;
  auto old_doc = toml::Document::parse(before.value_or(""));
  if (!old_doc) return fail(old_doc.error());
  // Earlier values are read from a copy with any previous switch undone. If address B replaced A
  // and the switch is now made again, the copy shows A, so the new record keeps A and not B.
  toml::Document cleared = *old_doc;
  if (auto done = clear_native_model_discovery(codex, cleared); !done) return fail(done.error());
  auto new_doc = toml::Document::parse(plan->new_text);
  if (!new_doc) return fail(new_doc.error());
  std::optional<std::string> provider = new_doc->get_string({"model_provider"});
  // The address is stored under the provider's name, so a plan that names none, or names `openai`,
  // is refused.
  if (!provider || *provider == "openai") return fail(std::string(kNotApiChannelMessage));

  auto record = parse_native_catalog_state(codex);
  if (!record) return fail(record.error());
  // Tested on the old text, because clearing has already taken the recorded address out of the
  // copy.
  const bool in_force =
      *record && old_doc->get_string({"model_providers", (*record)->provider, "model_catalog_url"}) == (*record)->url;
  std::optional<std::string> old_catalog = cleared.get_string({"model_catalog_json"});
  // The user's own catalog stops the switch. While a record is in force, the path may be one that
  // clearing has just put back, so it is let through and recorded again.
  if (old_catalog && !in_force && !is_managed_catalog_path(codex, *old_catalog)) {
    return fail(std::string(kUserCatalogMessage));
  }
  auto normalized = normalize_api_base_url(base_url);
  if (!normalized) return fail(normalized.error());
  const std::string url = *normalized + std::string(kModelsSuffix);

  NativeCatalogState state{*provider, url, cleared.get_string({"model_providers", *provider, "model_catalog_url"}),
                           cleared.find({"features", "api_key_model_discovery"}).as_bool(), std::nullopt};
  // A managed path is resolved to the value behind its restore file, so the record does not lead
  // back to a catalog the program made.
  auto previous_catalog = restore_previous_model_catalog(codex, cleared);
  if (!previous_catalog) return fail(previous_catalog.error());
  state.previous_catalog = *previous_catalog;

  if (toml::Item catalog = new_doc->find({"model_catalog_json"})) {
    std::optional<std::string> text = catalog.as_string();
    // The plan's new text is held to the same rule: a managed path gives way to the address, a
    // user's path stops the switch.
    if (text && !is_managed_catalog_path(codex, *text)) return fail(std::string(kUserCatalogMessage));
    if (auto removed = new_doc->remove({"model_catalog_json"}); !removed) return fail(removed.error());
  }
  Json settings = {{"model_providers", {{*provider, {{"model_catalog_url", url}}}}},
                   {"features", {{"api_key_model_discovery", true}}}};
  if (auto merged = merge_settings_into_toml(*new_doc, settings); !merged) return fail(merged.error());
  std::string rendered = render_toml_document(*new_doc);
  // With no text before, the file would be new, which counts as a change whatever was rendered.
  const bool changed = !before || rendered != *before;

  auto record_path = native_catalog_state_path(codex);
  if (!record_path) return fail(record_path.error());
  // The plan is looked up again for writing only after the steps that can fail, so an error leaves
  // its text and restore record as they were.
  ConfigPlan* again = find_pending_plan(codex, plan_id);
  if (again == nullptr) return fail(std::string(kPlanGoneMessage));
  again->new_text = std::move(rendered);
  again->native_restore = NativeRestoreFile{*record_path, serialize_native_catalog_state(state)};
  return changed;
}

}  // namespace lumivane

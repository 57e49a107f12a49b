/*
 * Rewrites a Codex configuration so that its relay provider follows a connection and a template.
 * Old authentication keys are first removed from the document, then a JSON settings map is built,
 * and finally that map is merged into the document key by key. The merge adds and replaces but
 * never removes, which is why the cleaning is a separate, earlier step. The text form wraps the
 * same rewrite between a parse and a check of the rendered result, so its caller gets either
 * complete text or an error.
 */
#include "config/relay_provider.h"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "config/codex_document.h"
#include "config/templates.h"
#include "rules/base_url.h"

namespace lumivane {
namespace {

constexpr std::string_view kModelCatalogUrlSuffix = "/models";

Status fail_with(std::string_view message) { return fail(std::string(message)); }

// Converts one template value to a TOML scalar. The unsigned case comes before the integer one
// because the JSON type also reports unsigned numbers as integers. TOML integers are held as
// signed 64-bit here, so 9223372036854775807 passes and 9223372036854775808 is refused. Fractions
// are refused as invalid numbers, while null and arrays are refused as invalid fields.
Result<toml::Scalar> scalar_of(const Json& value) {
  if (value.is_boolean()) return toml::Scalar::boolean(value.get<bool>());
  if (value.is_string()) return toml::Scalar::string(value.get_ref<const std::string&>());
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return fail(std::string(kSettingNumberInvalidMessage));
    }
    return toml::Scalar::integer(static_cast<std::int64_t>(number));
  }
  if (value.is_number_integer()) return toml::Scalar::integer(value.get<std::int64_t>());
  if (value.is_number_float()) return fail(std::string(kSettingNumberInvalidMessage));
  return fail(std::string(kSettingInvalidMessage));
}

toml::Path child_path(const toml::Path& parent, const std::string& key) {
  toml::Path path = parent;
  path.push_back(key);
  return path;
}

// Removes the header names the relay must not send from one header table.
Status drop_auth_headers(toml::Document& doc, const toml::Path& custom, const std::string& table_name) {
  toml::Path path = child_path(custom, table_name);
  toml::Item table = doc.find(path);
  if (!table) return {};
  if (!table.is_table()) return fail_with(kHeadersNotTableMessage);
  // Names are copied out first and removed afterwards, so the table is not changed while its
  // entries are being walked.
  std::vector<std::string> dropped;
  for (const auto& [key, item] : table.entries()) {
    if (is_auth_header_to_drop(table_name, key)) dropped.emplace_back(key);
  }
  for (const std::string& key : dropped) {
    if (auto removed = doc.remove(child_path(path, key)); !removed) return removed;
  }
  return {};
}

Status clean_relay_table(toml::Document& doc) {
  toml::Item providers = doc.root().get("model_providers");
  // A `model_providers` of the wrong kind is passed over here; choose_relay_provider_id runs next
  // in the rewrite and reports it.
  if (!providers.is_table()) return {};
  toml::Item custom = providers.get(kRelayProviderId);
  if (!custom) return {};
  if (!custom.is_table()) return fail_with(kCustomNotTableMessage);
  const toml::Path custom_path = {"model_providers", std::string(kRelayProviderId)};
  for (const char* key : {"env_key", "env_key_instructions", "auth"}) {
    if (auto removed = doc.remove(child_path(custom_path, key)); !removed) return removed;
  }
  for (const char* table : {"http_headers", "env_http_headers"}) {
    if (auto dropped = drop_auth_headers(doc, custom_path, table); !dropped) return dropped;
  }
  return {};
}

}  // namespace

Result<std::string> choose_relay_provider_id(const toml::Document& doc, std::string_view base_url) {
  // The normalized address serves only as a check and is dropped; the settings take the address as
  // the connection holds it.
  if (auto normalized = normalize_api_base_url(base_url); !normalized) return fail(normalized.error());
  toml::Item providers = doc.root().get("model_providers");
  if (providers && !providers.is_table()) return fail(std::string(kProvidersNotTableMessage));
  return std::string(kRelayProviderId);
}

// Starts from a copy of the template's `set`, so template fields survive unless the connection
// overrides them. `official` keeps the relay table filled in but points `model_provider` at
// "openai" and leaves the discovery keys out of the map.
Json build_relay_settings(const Connection& connection, bool keep_official_login, const Json& template_value,
                          std::string_view provider_id, bool official) {
  Json settings = Json::object();
  if (template_value.is_object()) {
    auto set = template_value.find("set");
    if (set != template_value.end() && set->is_object()) settings = *set;
  }
  settings["model"] = connection.model;

  const std::string id(provider_id);
  Json& providers = settings["model_providers"];
  if (!providers.is_object()) providers = Json::object();
  Json provider = providers.contains(id) && providers[id].is_object() ? providers[id] : Json::object();
  provider["base_url"] = connection.base_url;
  provider["experimental_bearer_token"] = connection.api_key;
  if (!provider.contains("http_headers") || !provider["http_headers"].is_object()) {
    provider["http_headers"] = Json::object();
  }
  provider["http_headers"]["x-openai-actor-authorization"] = connection.base_url;
  provider["requires_openai_auth"] = keep_official_login;
  if (uses_native_catalog(template_value) || official) {
    if (official) {
      provider.erase("model_catalog_url");
    } else {
      provider["model_catalog_url"] = connection.base_url + std::string(kModelCatalogUrlSuffix);
    }
  }
  // Other providers named by the template are dropped from the map, so the merge can touch only
  // this one provider. Providers already in the user's document are not affected.
  Json only = Json::object();
  only[id] = std::move(provider);
  providers = std::move(only);

  settings["model_provider"] = official ? std::string("openai") : id;
  // This only keeps the key out of the map. The merge removes nothing, so a value already in the
  // document is left alone. An emptied `features` is dropped too, or the merge would create an
  // empty table.
  if (official && settings.contains("features") && settings["features"].is_object()) {
    settings["features"].erase("api_key_model_discovery");
    if (settings["features"].empty()) settings.erase("features");
  }
  return settings;
}

// Walks the map depth first. An object meeting an existing non-table, such as `features = 1`, is a
// type conflict, whereas a scalar is written over what its key holds. A scalar for the root itself
// has no key to go under and is refused.
Status merge_settings_into_toml(toml::Document& doc, const Json& value, const toml::Path& at) {
  if (!value.is_object()) {
    auto scalar = scalar_of(value);
    if (!scalar) return fail(scalar.error());
    if (at.empty()) return fail_with(kSettingTypeConflictMessage);
    return doc.set(at, *scalar);
  }
  toml::Item item = at.empty() ? doc.root() : doc.find(at);
  if (!item) {
    if (auto made = doc.insert_table(at); !made) return made;
  } else if (!item.is_table()) {
    return fail_with(kSettingTypeConflictMessage);
  }
  // New scalar keys in a row go in with one edit of the document.
  std::vector<std::pair<std::string, toml::Scalar>> new_values;
  // Flushes the waiting scalars. It has to run before any other edit so that new keys land in the
  // order of the map: for new keys a=1, b=2, c={}, d=3, a and b go in together, then c, and d is
  // written by the final call.
  auto write_new_values = [&]() -> Status {
    if (new_values.empty()) return {};
    Status written = doc.set_all(at, new_values);
    new_values.clear();
    return written;
  };
  for (const auto& [key, child] : value.items()) {
    toml::Path path = child_path(at, key);
    if (!child.is_object() && !doc.find(path)) {
      auto scalar = scalar_of(child);
      if (!scalar) {
        // The first failure in key order is the one reported.
        if (auto written = write_new_values(); !written) return written;
        return fail(scalar.error());
      }
      new_values.emplace_back(key, std::move(*scalar));
      continue;
    }
    if (auto written = write_new_values(); !written) return written;
    if (child.is_object() && !doc.find(path)) {
      // Header maps stay on one line; inside an inline table every new
      // table is inline anyway.
      const bool inline_table = key == "http_headers" || doc.find(at).form() == toml::TableForm::Inline;
      auto made = doc.insert_table(path, inline_table ? toml::TableStyle::Inline : toml::TableStyle::Ordinary);
      if (!made) return made;
    }
    // Reached for tables and for scalars whose key already exists; a new table was inserted just
    // above, so the recursive call finds it.
    if (auto merged = merge_settings_into_toml(doc, child, path); !merged) return merged;
  }
  return write_new_values();
}

Status apply_speed_setting(toml::Document& doc, Speed speed) {
  Json settings = Json::object();
  if (speed == Speed::fast) {
    settings["service_tier"] = "fast";
    settings["features"] = Json{{"fast_mode", true}};
  } else {
    // Nothing is removed here, so a `features.fast_mode` set earlier stays in the document.
    settings["service_tier"] = "default";
  }
  return merge_settings_into_toml(doc, settings);
}

std::string render_toml_document(const toml::Document& doc) { return doc.render(); }

Status rewrite_relay_provider_in(toml::Document& doc, const Connection& connection, bool keep_official_login,
                                 const Json& template_value, bool official) {
  if (auto valid = validate_template(template_value); !valid) return fail(valid.error());
  // The template and the profile are checked before the first edit, so these two refusals leave
  // the document untouched. Later failures may come after keys were already removed.
  if (doc.root().get("profile")) return fail_with(kDefaultProfileMessage);
  if (auto cleaned = clean_relay_table(doc); !cleaned) return cleaned;
  auto provider_id = choose_relay_provider_id(doc, connection.base_url);
  if (!provider_id) return fail(provider_id.error());
  // Read from the document before the merge, because the template may carry its own value. With
  // false in the document and true in the template, false is written back.
  std::optional<bool> websockets =
      doc.find({"model_providers", *provider_id, "supports_websockets"}).as_bool();
  Json settings = build_relay_settings(connection, keep_official_login, template_value, *provider_id, official);
  // The user's transport choice outlives a configure.
  if (websockets) settings["model_providers"][*provider_id]["supports_websockets"] = *websockets;
  return merge_settings_into_toml(doc, settings);
}

Result<std::string> rewrite_relay_provider(std::string_view text, const Connection& connection,
                                           bool keep_official_login, const Json& template_value, bool official) {
  // Checked before parsing as well, so an invalid template is reported ahead of an unreadable
  // document.
  if (auto valid = validate_template(template_value); !valid) return fail(valid.error());
  auto parsed = toml::Document::parse(text);
  if (!parsed) return fail(parsed.error());
  toml::Document& doc = *parsed;
  if (auto rewritten = rewrite_relay_provider_in(doc, connection, keep_official_login, template_value, official);
      !rewritten) {
    return fail(rewritten.error());
  }
  std::string rendered = render_toml_document(doc);
  // Parses the rendered text once more, so that text this parser would refuse is returned as an
  // error and not handed on for saving.
  if (auto check = toml::Document::parse(rendered); !check) return fail(check.error());
  return rendered;
}

}  // namespace lumivane

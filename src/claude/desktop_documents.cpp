/*
 * Plans a change to the Claude desktop app's four config files as text and writes none of them.
 * plan_claude_desktop_config reads all four, edits the parsed documents and returns the old bytes
 * beside the new text. One index runs through paths, bytes and documents: 0 is the profile, 1 the
 * library index, 2 and 3 the files that hold the deployment mode. choose_api_key has to run before
 * set_profile, which overwrites the stored key and address it looks at.
 */
#include "claude/desktop_documents.h"

#include <algorithm>
#include <utility>

#include "claude/desktop_models.h"
#include "claude/desktop_revision.h"
#include "rules/api_key_rule.h"
#include "rules/base_url.h"
#include "support/json_reader.h"
#include "support/white_space.h"

namespace lumivane {
namespace {

// The model entries of the profile: the connection's model first, then the
// extra ones; a later spelling of a name already there adds nothing.
Result<Json> build_model_list(const DesktopConnection& connection, const ClaudeDesktopOptions& options) {
  std::vector<Json> entries;
  // A name already in the list counts as success; only a name that build_desktop_model_entry
  // refuses is an error, and a single one stops the whole plan.
  auto add = [&entries](std::string_view name) -> Status {
    auto entry = build_desktop_model_entry(name);
    if (!entry) return fail(entry.error());
    const bool known = std::any_of(entries.begin(), entries.end(),
                                   [&](const Json& e) { return e["name"] == (*entry)["name"]; });
    if (!known) entries.push_back(std::move(*entry));
    return {};
  };
  if (Status added = add(connection.model); !added) return fail(added.error());
  for (const std::string& name : options.models) {
    if (Status added = add(name); !added) return fail(added.error());
  }
  sort_desktop_models(entries);
  // Counted after duplicates are dropped, so repeated names do not use up the limit; exactly
  // kMaxDesktopModels entries still pass.
  if (entries.size() > kMaxDesktopModels) return fail(std::string(kTooManyDesktopModelsMessage));
  // With the option off, the entries stay as build_desktop_model_entry made them and no false
  // value is added.
  if (options.context1m) {
    for (Json& entry : entries) entry["supports1m"] = true;
  }
  Json list = Json::array();
  for (Json& entry : entries) list.push_back(std::move(entry));
  return list;
}

// Sets a fixed group of keys and leaves the rest of the profile alone. Nothing is tested here, so
// the address and key must have been checked before.
void set_profile(Json& profile, const std::string& base_url, const std::string& api_key, Json models,
                 const ClaudeDesktopOptions& options) {
  profile["inferenceProvider"] = "gateway";
  profile["inferenceCredentialKind"] = "static";
  profile["inferenceGatewayBaseUrl"] = base_url;
  profile["inferenceGatewayApiKey"] = api_key;
  profile["inferenceGatewayAuthScheme"] = "bearer";
  profile["inferenceModels"] = std::move(models);
  profile["modelDiscoveryEnabled"] = options.model_discovery;
  profile["modelPrefer1mContext"] = options.context1m;
  // allow_all_websites drives two keys that have to agree: true gives ["*"] here and "allow" as
  // the browser's default policy, false gives [] and "block".
  profile["coworkEgressAllowedHosts"] = options.allow_all_websites ? Json::array({"*"}) : Json::array();
  profile["builtinBrowserEnabled"] = true;
  profile["builtinBrowserBlockedDomains"] = Json::array();
  profile["builtinBrowserDefaultDomainPolicy"] = options.allow_all_websites ? "allow" : "block";
}

// Turns the pointer from the const lookup into an index, so the caller can edit the entry in its
// own mutable array. The subtraction works because array elements lie side by side in memory, and
// entries[0] exists whenever a match was found.
std::optional<std::size_t> applied_entry_position(const Json& entries) {
  const Json* entry = find_applied_library_entry(entries);
  if (entry == nullptr) return std::nullopt;
  return static_cast<std::size_t>(entry - &entries[0]);
}

// Renames the entry with kLibraryEntryId or appends one, then marks it as applied; a second run
// finds that entry and adds no other. The remaining entries keep their order and content.
Status select_library_entry(Json& index) {
  // Only a missing `entries` is created. A null or another type is refused below instead of being
  // replaced.
  if (!index.contains("entries")) index["entries"] = Json::array();
  Json& entries = index["entries"];
  if (!entries.is_array()) return fail(std::string(kLibraryEntriesNotArrayMessage));
  if (auto entry = applied_entry_position(entries)) {
    entries[*entry]["name"] = "Lumivane";
  } else {
    entries.push_back(Json{{"id", std::string(kLibraryEntryId)}, {"name", "Lumivane"}});
  }
  // Comes last because adding a key to `index` may move its members, and the `entries` reference
  // is not used after this.
  index["appliedId"] = std::string(kLibraryEntryId);
  return {};
}

}  // namespace

// A typed key wins over the stored one. base_url must already be normalised: the stored address is
// normalised before the comparison, so a raw spelling of the same address could fail to match.
Result<std::string> choose_api_key(const std::string& given, const std::string& base_url, const Json& profile) {
  // White space alone counts as nothing typed and falls through to the stored key.
  if (!trim_unicode_white_space(given).empty()) return validate_api_key(given);
  auto stored = profile.find("inferenceGatewayApiKey");
  if (stored == profile.end() || !stored->is_string() || stored->get_ref<const std::string&>().empty()) {
    return fail(std::string(kNoDesktopApiKeyMessage));
  }
  const std::string& key = stored->get_ref<const std::string&>();
  // A stored key made of white space gets a different message from a missing or empty one: it is
  // there, but not valid.
  if (trim_unicode_white_space(key).empty()) return fail(std::string(kInvalidApiKeyMessage));
  auto stored_url = profile.find("inferenceGatewayBaseUrl");
  if (stored_url == profile.end() || !stored_url->is_string()) return fail(std::string(kKeyForThisAddressMessage));
  // A stored address that does not pass the rule counts as a different address, so its key is not
  // reused.
  auto stored_base = normalize_claude_base_url(stored_url->get_ref<const std::string&>());
  if (!stored_base || *stored_base != base_url) return fail(std::string(kKeyForThisAddressMessage));
  return key;
}

Result<Json> parse_claude_desktop_config(const FileContents& bytes) {
  // A file that does not exist yet becomes an empty object, which the plan fills in like the
  // others.
  if (!bytes) return Json::object();
  // Repeated keys are read the way the app reads them: the last one counts.
  JsonReadOptions options;
  options.refuse_duplicate_keys = false;
  JsonReadResult parsed = read_json(*bytes, options);
  if (!parsed) return fail(std::string(kDesktopConfigNotJsonMessage));
  if (!parsed->is_object()) return fail(std::string(kDesktopConfigNotObjectMessage));
  return std::move(*parsed);
}

// Returns the raw bytes together with the document parsed from them, so a fingerprint taken of the
// bytes describes the same read.
Result<DesktopConfigRead> read_claude_desktop_config(const std::filesystem::path& path, const FileOps& ops) {
  auto bytes = read_config_file(path, ops);
  if (!bytes) return fail(bytes.error());
  auto document = parse_claude_desktop_config(*bytes);
  if (!document) return fail(document.error());
  return DesktopConfigRead{std::move(*bytes), std::move(*document)};
}

Result<std::string> render_desktop_config_text(const Json& document) {
  Result<std::string> text = dump_json(document, JsonStyle::pretty_file);
  if (!text) return fail(std::string(kDesktopConfigRenderMessage));
  if (text->size() > kConfigFileLimit) return fail(std::string(kDesktopConfigTooLargeMessage));
  return text;
}

// The result points into `entries` and lasts only until that array changes. The first match wins,
// and items of an unexpected shape are passed over, not refused.
const Json* find_applied_library_entry(const Json& entries) {
  if (!entries.is_array()) return nullptr;
  for (const Json& entry : entries) {
    if (!entry.is_object()) continue;
    auto id = entry.find("id");
    if (id != entry.end() && id->is_string() && id->get_ref<const std::string&>() == kLibraryEntryId) return &entry;
  }
  return nullptr;
}

// True only for an array with an element that is exactly "*": ["a.example", "*"] matches, while
// ["*.example"] and the bare string "*" do not.
bool contains_wildcard_host(const Json& value) {
  return value.is_array() && std::any_of(value.begin(), value.end(), [](const Json& v) { return v == "*"; });
}

// Whatever needs no file is checked first, so a bad model name, address or typed key is reported
// before anything is read. A later failure drops the partly filled change, so the caller gets
// either all four new texts or an error.
Result<DesktopChange> plan_claude_desktop_config(const ClaudeDesktopPaths& paths, const DesktopConnection& connection,
                                                 const ClaudeDesktopOptions& options,
                                                 const std::optional<std::string>& revision, const FileOps& ops) {
  auto models = build_model_list(connection, options);
  if (!models) return fail(models.error());
  auto base_url = normalize_claude_base_url(connection.base_url);
  if (!base_url) return fail(base_url.error());
  // With no key typed, the decision waits for choose_api_key, which needs the stored profile.
  const bool key_given = !trim_unicode_white_space(connection.api_key).empty();
  if (key_given) {
    if (auto key = validate_api_key(connection.api_key); !key) return fail(key.error());
  }

  DesktopChange change;
  change.paths = list_claude_desktop_config_paths(paths);
  std::array<Json, 4> documents;
  auto read = read_config_files({change.paths.begin(), change.paths.end()}, ops);
  if (!read) return fail(read.error());
  // Results are taken by position, so they must come back in the order of change.paths.
  for (std::size_t i = 0; i < 4; ++i) change.before[i] = std::move((*read)[i].second);
  // The revision is computed from the bytes of all four files, and without one the check is
  // skipped. It comes before the parse, so a file that was changed into broken JSON is reported as
  // changed.
  if (revision && *revision != desktop_files_revision(change.before)) return fail(std::string(kConfigChangedMessage));
  for (std::size_t i = 0; i < 4; ++i) {
    auto document = parse_claude_desktop_config(change.before[i]);
    if (!document) return fail(document.error());
    documents[i] = std::move(*document);
  }

  auto api_key = choose_api_key(connection.api_key, *base_url, documents[0]);
  if (!api_key) return fail(api_key.error());
  set_profile(documents[0], *base_url, *api_key, std::move(*models), options);
  if (Status selected = select_library_entry(documents[1]); !selected) return fail(selected.error());
  // These two files get just this one key, with the same value in both, and keep everything else
  // they hold.
  documents[2]["deploymentMode"] = "3p";
  documents[3]["deploymentMode"] = "3p";

  for (std::size_t i = 0; i < 4; ++i) {
    auto text = render_desktop_config_text(documents[i]);
    if (!text) return fail(text.error());
    change.after[i] = std::move(*text);
  }
  return change;
}

}  // namespace lumivane

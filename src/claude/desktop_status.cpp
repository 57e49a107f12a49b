/*
 * Reads three of the four desktop files and turns them into one JSON status for the page. A failed
 * read ends the call with its error, while a missing or wrongly typed member just becomes null,
 * false, an empty list or a default. The lookup helpers hand out pointers into the parsed
 * documents, so the read results must stay alive and unchanged until the status is built.
 */
#include "claude/desktop_status.h"

#include "claude/desktop_documents.h"
#include "claude/desktop_models.h"
#include "claude/desktop_revision.h"
#include "rules/api_key_rule.h"
#include "rules/base_url.h"

namespace lumivane {
namespace {

const Json* member(const Json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const std::string* text_member(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// A value that is not a boolean counts as missing: the text "false" gives true here.
bool bool_member_or_true(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_boolean() ? value->get<bool>() : true;
}

Json text_or_null(const Result<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Looks at the first entry alone: [{"name":"a"},{"name":"b"}] gives "a", while ["a"] gives null
// because the entry is not an object.
Json first_model_name(const Json& profile) {
  const Json* models = member(profile, "inferenceModels");
  if (models == nullptr || !models->is_array() || models->empty()) return nullptr;
  const Json& first = (*models)[0];
  if (!first.is_object()) return nullptr;
  const std::string* name = text_member(first, "name");
  return name != nullptr ? Json(*name) : Json(nullptr);
}

// The defaults differ on purpose of the test: a policy that is absent or not text passes, but the
// browser switch must be present and true, and the host list must hold the wildcard.
bool allows_all_websites(const Json& profile) {
  const Json* hosts = member(profile, "coworkEgressAllowedHosts");
  const std::string* policy = text_member(profile, "builtinBrowserDefaultDomainPolicy");
  const Json* browser = member(profile, "builtinBrowserEnabled");
  return hosts != nullptr && contains_wildcard_host(*hosts) && (policy == nullptr || *policy == "allow") &&
         browser != nullptr && browser->is_boolean() && browser->get<bool>();
}

}  // namespace

Result<Json> read_claude_desktop_status(const ClaudeDesktopPaths& paths, const FileOps& ops) {
  const auto files = list_claude_desktop_config_paths(paths);
  auto profile_read = read_claude_desktop_config(files[0], ops);
  if (!profile_read) return fail(profile_read.error());
  auto index_read = read_claude_desktop_config(files[1], ops);
  if (!index_read) return fail(index_read.error());
  auto main_read = read_claude_desktop_config(files[3], ops);
  if (!main_read) return fail(main_read.error());
  const Json* profile = &profile_read->document;
  const Json* index = &index_read->document;
  const Json* main_config = &main_read->document;

  const std::string* applied = text_member(*index, "appliedId");
  const std::string* mode = text_member(*main_config, "deploymentMode");
  const std::string* base_url = text_member(*profile, "inferenceGatewayBaseUrl");
  const std::string* key = text_member(*profile, "inferenceGatewayApiKey");
  const Json* models = member(*profile, "inferenceModels");

  Json status = Json::object();
  status["profilePath"] = files[0].string();
  // Both halves must agree: the library index applies this program's entry and the main
  // configuration is in "3p" mode. Either one alone gives false.
  status["configured"] = applied != nullptr && *applied == kLibraryEntryId && mode != nullptr && *mode == "3p";
  status["models"] = models != nullptr ? Json(collect_model_names(*models)) : Json::array();
  status["baseUrl"] = base_url != nullptr ? text_or_null(normalize_claude_base_url(*base_url)) : Json(nullptr);
  status["model"] = first_model_name(*profile);
  // Tells of any non-empty key, so it can be true while apiKey below is null for a key that fails
  // validation.
  status["hasKey"] = key != nullptr && !key->empty();
  status["apiKey"] = key != nullptr ? text_or_null(validate_api_key(*key)) : Json(nullptr);
  status["modelDiscovery"] = bool_member_or_true(*profile, "modelDiscoveryEnabled");
  status["context1m"] = bool_member_or_true(*profile, "modelPrefer1mContext");
  status["allowAllWebsites"] = allows_all_websites(*profile);
  // Uses the bytes kept from the reads above; reading the files again could pair newer bytes with
  // older values.
  status["revision"] = desktop_files_revision(profile_read->bytes, index_read->bytes, main_read->bytes);
  return status;
}

}  // namespace lumivane

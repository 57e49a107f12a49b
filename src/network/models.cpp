/*
 * Fetches a model list document and hands it on only after its model identifiers could be read.
 * The version, base URL and key are checked before anything is sent. The parser then acts as a
 * gate: the identifiers it returns are only tested for being there, and the caller gets the
 * document itself. Parser errors keep their own text, while transport and body errors become the
 * general unavailable message.
 */
#include "network/models.h"

#include <unordered_set>
#include <utility>

#include "network/json_body.h"
#include "rules/api_key_rule.h"
#include "rules/base_url.h"
#include "rules/model_id.h"
#include "rules/version_text.h"
#include "store/file_store.h"
#include "support/url/form_urlencoded.h"

namespace lumivane {

Result<std::vector<std::string>> parse_codex_model_list(const Json& document) {
  if (!document.is_object()) return fail(kModelListMalformed);
  const auto models = document.find("models");
  if (models == document.end() || !models->is_array() || models->size() > kMaxModelListEntries) {
    return fail(kModelListMalformed);
  }
  // Null and false count as no error; any other value, even 0, fails the list. The models array is
  // checked first, so an answer lacking it is malformed even if it carries an error.
  if (const auto error = document.find("error");
      error != document.end() && !error->is_null() && !(error->is_boolean() && !error->get<bool>())) {
    return fail(kModelListReportedFailure);
  }
  // Only a boolean false counts; a missing or non-boolean "success" is ignored.
  if (const auto success = document.find("success");
      success != document.end() && success->is_boolean() && !success->get<bool>()) {
    return fail(kModelListReportedFailure);
  }
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  for (const Json& entry : *models) {
    if (!entry.is_object()) continue;
    const auto visibility = entry.find("visibility");
    const auto supported = entry.find("supported_in_api");
    if (visibility == entry.end() || !visibility->is_string() || visibility->get_ref<const std::string&>() != "list") {
      continue;
    }
    // Unlisted entries are skipped before their slug is looked at, so a bad slug there does not
    // fail the list.
    if (supported == entry.end() || !supported->is_boolean() || !supported->get<bool>()) continue;
    const auto slug = entry.find("slug");
    // A listed entry without a string slug is not skipped: its empty text goes to the validator
    // like any other slug.
    const std::string text = slug != entry.end() && slug->is_string() ? slug->get<std::string>() : std::string();
    auto id = validate_model_id(text);
    if (!id) return fail(id.error());
    // The set takes a copy before the move; slugs a, b, a give a, b.
    if (seen.insert(*id).second) ids.push_back(std::move(*id));
  }
  return ids;
}

Result<Json> fetch_codex_model_list(std::string_view base_url, std::string_view api_key,
                                    std::string_view runtime_version, const HttpClient& shared_client) {
  if (!is_valid_version_text(runtime_version)) return fail(kCodexVersionRequired);
  auto base = normalize_api_base_url(base_url);
  if (!base) return fail(base.error());
  std::string url = *base + "/models";
  // Declared outside the branch because `client` below may refer to it until the request is done.
  std::optional<HttpClient> fresh;
  if (url.starts_with("http://")) {
    auto built = build_http_client(false);
    if (!built) return fail(built.error());
    fresh = std::move(*built);
  }
  const HttpClient& client = fresh ? *fresh : shared_client;
  url += "?" + url::serialize_form_urlencoded({{"client_version", std::string(runtime_version)}});
  auto key = validate_api_key(api_key);
  if (!key) return fail(key.error());

  auto response = client.send({url, {{"Authorization", "Bearer " + *key}, {"Accept", "application/json"}}, std::nullopt});
  if (!response) return fail(kModelListUnavailable);
  const long status = response->status();
  if (status == 401 || status == 403) return fail(kModelListRefusedKey);
  if (status < 200 || status > 299) return fail(kModelListUnavailable);
  auto document = read_json_body(std::move(*response), kModelListBodyCap);
  if (!document) return fail(kModelListUnavailable);
  auto ids = parse_codex_model_list(*document);
  if (!ids) return fail(ids.error());
  if (ids->empty()) return fail(kModelListEmpty);
  return std::move(*document);
}

}  // namespace lumivane

/*
 * Turns an address and key into a checked list of model ids with one GET. Both inputs are
 * validated before the request goes out; the reply then passes a status check, a capped body read
 * and a shape check before its ids are looked at. A failed step returns a message and no partial
 * list.
 */
#include "claude/claude_models.h"

#include <unordered_set>
#include <utility>

#include "network/http_client.h"
#include "network/json_body.h"
#include "network/models.h"
#include "rules/api_key_rule.h"
#include "rules/base_url.h"
#include "rules/model_id.h"
#include "store/file_store.h"

namespace lumivane {

Result<std::vector<std::string>> fetch_claude_models(std::string_view base_url, std::string_view api_key) {
  auto client = build_http_client(false);
  if (!client) return fail(client.error());
  auto base = normalize_claude_base_url(base_url);
  if (!base) return fail(base.error());
  auto key = validate_api_key(api_key);
  if (!key) return fail(std::string(kInvalidApiKeyMessage));

  auto response = client->send(
      {*base + "/v1/models", {{"x-api-key", *key}, {"anthropic-version", "2023-06-01"}}, std::nullopt});
  if (!response) return fail(kModelListUnavailable);
  if (response->status() < 200 || response->status() > 299) return fail(kModelListRefusedKey);
  auto document = read_json_body(std::move(*response), kModelListBodyCap);
  if (!document) return fail(document.error());

  // Stays null when the reply is no object or lacks `data`, so the single test below covers those
  // cases too.
  const Json* data = nullptr;
  if (document->is_object()) {
    if (auto found = document->find("data"); found != document->end()) data = &*found;
  }
  if (data == nullptr || !data->is_array() || data->size() > kMaxModelListEntries) return fail(kModelListMalformed);

  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  for (const Json& entry : *data) {
    // Stays empty when the entry is no object or its id is missing or not a string;
    // validate_model_id then gives the verdict.
    std::string text;
    if (entry.is_object()) {
      if (auto id = entry.find("id"); id != entry.end() && id->is_string()) text = id->get<std::string>();
    }
    auto id = validate_model_id(text);
    if (!id) return fail(id.error());
    // For a, b, a the second a is not inserted and the list stays a, b. The set copies the id
    // before it is moved into the list.
    if (seen.insert(*id).second) ids.push_back(std::move(*id));
  }
  return ids;
}

}  // namespace lumivane

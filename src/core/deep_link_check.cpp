/*
 * Turns link text into what the pending slot holds. The URL's shape is judged first and selects a
 * route; the route then fixes the expected preset, the address rule and the model rule for the
 * query values. A failed check returns at once with a refusal, and the address, model and key
 * reach the result only as their rules returned them.
 */
#include "core/deep_link_check.h"

#include <algorithm>
#include <array>
#include <string>

#include "claude/desktop_models.h"
#include "rules/api_key_rule.h"
#include "rules/base_url.h"
#include "rules/model_id.h"
#include "support/url/form_urlencoded.h"
#include "support/url/url.h"

namespace lumivane {
namespace {

struct Route {
  std::string_view path;
  std::string_view target;
  std::string_view preset;
  Result<std::string> (*base_url_rule)(std::string_view);
  bool desktop_model_only;
};

constexpr std::array<Route, 3> kRoutes = {{
    {"/codex", "codex", "lumivane-v1", &normalize_api_base_url, false},
    {"/claude", "claude", "claude-v1", &normalize_claude_base_url, false},
    {"/claude-desktop", "claude-desktop", "claude-desktop-v1", &normalize_claude_base_url, true},
}};

IncomingLink refused(std::string message) { return IncomingLink{"", fail(std::move(message))}; }
IncomingLink refused() { return refused(kInvalidDeepLinkMessage); }

// The pointer leads into pairs, so it is good only while pairs lives unchanged. Null means the key
// is absent; a key with an empty value still gives a pointer, to an empty string.
const std::string* get_query_value(const url::QueryPairs& pairs, std::string_view key) {
  auto found = std::find_if(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.first == key; });
  return found == pairs.end() ? nullptr : &found->second;
}

// The desktop app's own entry rule, so a "[1m]" name comes through; a name
// outside the families gets the general text.
Result<std::string> check_desktop_model(const std::string& model) {
  // The entry is built only to learn whether the name passes; the caller gets the name itself
  // back, unchanged.
  auto entry = build_desktop_model_entry(model);
  if (entry) return model;
  if (entry.error() == kInvalidModelMessage) return fail(entry.error());
  return fail(kInvalidDeepLinkMessage);
}

bool has_four_distinct_keys(const url::QueryPairs& pairs) {
  if (pairs.size() != 4) return false;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    for (std::size_t j = i + 1; j < pairs.size(); ++j) {
      if (pairs[i].first == pairs[j].first) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<IncomingLink> check_deep_link(std::string_view link) {
  if (link.size() > kMaxDeepLinkBytes) return refused();
  auto parsed = url::parse_url(link);
  if (!parsed) return refused();
  const url::Url& url = *parsed;
  if (url.scheme != "lumivane") return refused();
  if (url.host != "configure") return refused();
  const std::string path = url.pathname();
  auto route = std::find_if(kRoutes.begin(), kRoutes.end(), [&](const Route& r) { return r.path == path; });
  // The route is tested against the end here, before anything below dereferences it. Paths match
  // whole, so "/codex/" finds no route.
  if (url.opaque_path || route == kRoutes.end()) return refused();
  if (url.port || !url.username.empty() || !url.password.empty() || url.fragment) return refused();

  const url::QueryPairs pairs = url::query_pairs(url);
  if (pairs.empty()) return std::nullopt;
  // With exactly four pairs and no key twice, the four lookups below can all succeed only when no
  // other key is present, so an extra or repeated parameter refuses the link.
  if (!has_four_distinct_keys(pairs)) return refused();
  const std::string* preset = get_query_value(pairs, "preset");
  if (preset == nullptr || *preset != route->preset) return refused();
  const std::string* base_url = get_query_value(pairs, "base_url");
  const std::string* model = get_query_value(pairs, "model");
  if (base_url == nullptr || model == nullptr) return refused();

  // The model is judged before the address and the key, so a link with both a bad model and a bad
  // key reports the model's message.
  auto valid_model = route->desktop_model_only ? check_desktop_model(*model) : validate_model_id(*model);
  if (!valid_model) return refused(valid_model.error());
  auto valid_base_url = route->base_url_rule(*base_url);
  if (!valid_base_url) return refused(valid_base_url.error());
  const std::string* api_key = get_query_value(pairs, "api_key");
  if (api_key == nullptr) return refused();
  auto valid_key = validate_api_key(*api_key);
  if (!valid_key) return refused(valid_key.error());

  return IncomingLink{std::string(route->target),
                      IncomingConnection{std::move(*valid_base_url), std::move(*valid_model), std::move(*valid_key)}};
}

}  // namespace lumivane

/*
 * Plans the switch of the selected Codex file to the relay provider, and tests whether the catalog
 * on disk already matches a fetched model list. The plan changes only the parsed document and the
 * pending plans in the shared state; no file is written here. The test changes nothing and tells
 * "not current" (false) apart from a failed read (an error).
 */
#include "config/catalog_refresh.h"

#include <chrono>
#include <optional>
#include <utility>

#include "config/codex_config_path.h"
#include "config/codex_document.h"
#include "config/selected_config.h"
#include "config/codex_plan.h"
#include "store/file_store.h"
#include "config/native_catalog.h"
#include "config/relay_provider.h"
#include "config/codex_switches.h"
#include "support/json_reader.h"
#include "support/uuid.h"

namespace lumivane {
namespace {

// JSON equality where object members match by name in any order and
// integers, unsigned integers and floats stay distinct kinds.
bool same_json(const Json& a, const Json& b) {
  // Comparing types first keeps 1 and 1.0 apart, which the library's own == would call equal.
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // With equal sizes and unique names, finding each member of a in b is enough; b cannot hold an
    // extra one.
    for (auto member = a.begin(); member != a.end(); ++member) {
      auto other = b.find(member.key());
      if (other == b.end() || !same_json(member.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_json(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace

Result<std::string> plan_catalog_refresh(CodexState& codex) {
  auto read = read_selected_config(codex);
  if (!read) return fail(read.error());
  if (read->doc.find({"profile"})) return fail(std::string(kRefreshProfileMessage));
  if (!relay_provider_if_configured(read->doc)) return fail(std::string(kRelayKeyMissingMessage));
  if (auto set = read->doc.set({"model_provider"}, toml::Scalar::string(kRelayProviderId)); !set) {
    return fail(set.error());
  }
  const std::string id = format_plan_id(new_uuid_v4());
  // Comes after the steps that can refuse, so a refused refresh leaves earlier plans pending. A
  // successful one drops them, and their ids with them.
  codex.plans.clear();
  store_pending_plan(codex, id,
                     ConfigPlan{read->path, std::move(read->bytes), render_toml_document(read->doc),
                                std::chrono::steady_clock::now(), Json(nullptr), std::nullopt, std::nullopt});
  return id;
}

Result<bool> is_relay_catalog_current(const CodexState& codex, const Json& model_list) {
  auto read = read_selected_config(codex);
  if (!read) return fail(read.error());
  auto record = parse_native_catalog_state(codex);
  if (!record) return fail(record.error());
  // The file still names the recorded catalog address for that provider, so native discovery is in
  // force and the catalog file does not count.
  if (*record &&
      read->doc.get_string({"model_providers", (*record)->provider, "model_catalog_url"}) == (*record)->url) {
    return false;
  }
  auto catalog_path = models_cache_path(codex);
  if (!catalog_path) return fail(catalog_path.error());
  const std::optional<std::string> stored = read->doc.get_string({"model_catalog_json"});
  // A path that cannot be written as JSON text, such as one that is not UTF-8, counts as not
  // current.
  if (!stored || !dump_json(Json(catalog_path->native())) || *stored != catalog_path->native()) return false;
  auto catalog = read_config_file(*catalog_path);
  if (!catalog) return fail(catalog.error());
  if (!*catalog) return false;
  // A missing or unparsable catalog gives false, not an error; only a failed read is an error.
  auto value = read_json(**catalog);
  return value.has_value() && same_json(*value, model_list);
}

}  // namespace lumivane

/*
 * Asks the updater for a release, drops it when its version differs from the expected one, and
 * stores a kept offer under the calling window. A null answer covers both no update and a
 * different version, while a failed check is an error.
 */
#include "core/commands/commands.h"
#include "network/release_check.h"
#include "support/url/url.h"

namespace lumivane::commands {

Result<Json> check_github_update(AppState& state, const std::optional<std::string>& expected_version,
                                 std::string_view window) {
  if (state.updates == nullptr) return fail("the updater is not available");
  const std::string manifest_url = release_manifest_url();
  if (!url::parse_url(manifest_url)) return fail(kInvalidReleaseEndpoint);
  auto found = state.updates->check(manifest_url, kReleaseCheckTimeout);
  if (!found) return fail(found.error());
  if (!*found) return Json(nullptr);
  // Byte for byte: "v1.0.0" or "1.0.0+b" is another version than "1.0.0".
  if (expected_version && (*found)->version != *expected_version) return Json(nullptr);
  UpdateOffer offer = std::move(**found);
  Json descriptor = Json::object();
  descriptor["currentVersion"] = offer.current_version;
  descriptor["version"] = offer.version;
  descriptor["body"] = offer.body;
  descriptor["rawJson"] = offer.raw_json;
  // The fields are copied into the descriptor first because this move gives the offer away.
  descriptor["rid"] = state.updates->store(window, std::move(offer));
  return descriptor;
}

}  // namespace lumivane::commands

/*
 * Turns a found update into an offer whose handle keeps the whole pending update alive, and files
 * that handle under the calling window so that later calls can name it by id.
 */
#include "shell/release_updates.h"

namespace lumivane::shell {

Result<std::optional<UpdateOffer>> ReleaseUpdates::check(std::string_view manifest_url,
                                                         std::chrono::milliseconds timeout) {
  auto found = updater_.check_url(std::string(manifest_url), timeout);
  if (!found) return fail(found.error());
  // An empty optional is a successful check with nothing to offer, not a failure.
  if (!*found) return std::optional<UpdateOffer>();
  auto pending = std::make_shared<PendingUpdate>(std::move(**found));
  return std::optional<UpdateOffer>(
      UpdateOffer{pending->current_version, pending->version, pending->body, pending->raw_json, pending});
}

uint32_t ReleaseUpdates::store(std::string_view window_label, UpdateOffer offer) {
  // The cast checks no types, so a non-null handle must point to a PendingUpdate, as check() makes
  // it.
  auto pending = std::static_pointer_cast<PendingUpdate>(offer.handle);
  if (!pending) {
    // An offer that did not come from check(): it can be described but has
    // no package to download.
    pending = std::make_shared<PendingUpdate>();
    pending->current_version = offer.current_version;
    pending->version = offer.version;
    pending->body = offer.body;
    pending->raw_json = offer.raw_json;
  }
  return resources_.add(window_label, std::move(pending));
}

}  // namespace lumivane::shell

// The core's view of the updater (the release check): checks one manifest
// address and keeps the offer in the calling window's resource table.
#pragma once

#include "core/host.h"
#include "shell/resource_table.h"
#include "shell/updater.h"

namespace lumivane::shell {

class ReleaseUpdates final : public Updates {
 public:
  ReleaseUpdates(Updater& updater, ResourceTable& resources) : updater_(updater), resources_(resources) {}

  Result<std::optional<UpdateOffer>> check(std::string_view manifest_url, std::chrono::milliseconds timeout) override;
  uint32_t store(std::string_view window_label, UpdateOffer offer) override;

 private:
  Updater& updater_;
  ResourceTable& resources_;
};

}  // namespace lumivane::shell

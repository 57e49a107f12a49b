// The application's self-update: check a manifest, download and verify the
// package, replace the executable.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_context.h"
#include "shell/http_fetch.h"
#include "shell/resource_table.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane::shell {

// A newer version named by a manifest, not yet downloaded.
struct PendingUpdate final : Resource {
  std::string current_version;
  std::string version;
  Json body;       // release notes, or null
  Json raw_json;   // the manifest as received
  std::string url;        // the package
  std::string signature;  // base64 of its minisign signature file
};

// A package whose signature has been verified; only download() makes one.
class VerifiedPackage final : public Resource {
 public:
  const std::string& bytes() const { return bytes_; }
  const std::string& version() const { return version_; }

 private:
  friend class Updater;
  VerifiedPackage(std::string bytes, std::string version)
      : bytes_(std::move(bytes)), version_(std::move(version)) {}
  std::string bytes_;
  std::string version_;
};

// The answer the front end reads for an offer stored under `rid`.
Json update_descriptor(const PendingUpdate& offer, uint32_t rid);

// "linux-x86_64" and the like: the manifest's platform key of this build.
std::string_view update_target();
std::string_view update_arch();

class Updater {
 public:
  static constexpr uint64_t kMaxPackageBytes = 512ull << 20;

  Updater(UpdaterSettings settings, std::string current_version, HttpFetcher& fetcher)
      : settings_(std::move(settings)), current_version_(std::move(current_version)), fetcher_(fetcher) {}

  // Asks the configured endpoints in order; nullopt when nothing newer.
  Result<std::optional<PendingUpdate>> check(std::chrono::milliseconds timeout);
  // Asks one manifest address (the release check).
  Result<std::optional<PendingUpdate>> check_url(const std::string& url, std::chrono::milliseconds timeout);

  // Downloads and verifies; `progress` gets "Started", "Progress" and
  // "Finished" messages in order. The signature's trusted comment must name
  // the offered version and, when it names a file, one that fits this
  // platform.
  Result<std::shared_ptr<VerifiedPackage>> download(const PendingUpdate& offer, std::chrono::milliseconds timeout,
                                                    const std::function<void(const Json&)>& progress);

  const std::string& current_version() const { return current_version_; }

 private:
  Result<std::optional<PendingUpdate>> read_manifest(std::string_view text);

  UpdaterSettings settings_;
  std::string current_version_;
  HttpFetcher& fetcher_;
};

// Replaces the executable at `target` by `package` atomically, keeping its
// mode: a temporary file beside it, written, synced and renamed over it.
// A package that is not an ELF executable of the running program's class,
// byte order and machine is refused and nothing is written.
Status install_package(const VerifiedPackage& package, const std::filesystem::path& target);

}  // namespace lumivane::shell

/*
 * Finds, downloads and installs updates in steps that each check the data anew. check() tries the
 * configured endpoints through check_url(), and read_manifest() turns an answer into an offer if
 * its version is newer. download() fetches the package into memory, verifies its signature,
 * compares the signed version and file name with what is expected, and then builds a
 * VerifiedPackage. install_package() compares that package with the running program's own header
 * before it replaces the target file.
 */
#include "shell/updater.h"

#include <sys/stat.h>

#include "platform/file_modes.h"
#include "shell/minisign.h"
#include "shell/package_platform.h"
#include "store/file_store.h"
#include "support/semver/version.h"

namespace lumivane::shell {

namespace {

constexpr uint64_t kMaxManifestBytes = 1 << 20;

// Makes v1.2.3 and 1.2.3 the same offer. The signature must name the version without the v,
// because download() compares it with this result as text.
std::string strip_v(std::string_view version) {
  if (version.starts_with('v') || version.starts_with('V')) version.remove_prefix(1);
  return std::string(version);
}

Result<std::string> fetch_text(HttpFetcher& fetcher, const std::string& url, std::chrono::milliseconds timeout,
                               long& status) {
  std::string body;
  FetchCallbacks callbacks;
  callbacks.on_chunk = [&](std::string_view chunk) {
    // Tested before appending, so the body does not grow past 1048576 bytes, whatever length the
    // server announces.
    if (body.size() + chunk.size() > kMaxManifestBytes) return false;
    body.append(chunk);
    return true;
  };
  auto result = fetcher.get(url, timeout, callbacks);
  if (!result) return fail(result.error());
  // The HTTP status is passed on unjudged, because 204 has a meaning of its own in check_url().
  status = result->status;
  return body;
}

constexpr std::string_view kFieldSeparators = " \t";

// A field the publisher bound into the signature: "<name><value>" in the
// trusted comment, whose fields are separated by tabs or spaces. The value
// runs up to the first of `value_ends`.
std::optional<std::string_view> signed_field(std::string_view comment, std::string_view name,
                                             std::string_view value_ends = kFieldSeparators) {
  // Looks for the name only where a field starts, and the first match wins. With the fields
  // timestamp:5 and version:1.4.0, the first round drops timestamp:5 and its separator, and the
  // second returns 1.4.0. The last value has no separator after it and runs to the end. The result
  // points into the comment's text, which must outlive it.
  while (true) {
    if (comment.starts_with(name)) {
      comment.remove_prefix(name.size());
      return comment.substr(0, comment.find_first_of(value_ends));
    }
    const std::size_t end = comment.find_first_of(kFieldSeparators);
    if (end == std::string_view::npos) return std::nullopt;
    comment.remove_prefix(end + 1);
  }
}

// The signed file name. A name may hold spaces, so it runs to the next tab.
std::optional<std::string_view> signed_file_name(std::string_view comment) {
  return signed_field(comment, "file:", "\t");
}

}  // namespace

std::string_view update_target() { return "linux"; }

// Chosen at compile time, so a 32-bit x86 build reports i686 even on a 64-bit machine. The same
// spelling serves the endpoint address, the manifest's platform key and the check of the signed
// file name.
std::string_view update_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
  return "unknown";
#endif
}

Json update_descriptor(const PendingUpdate& offer, uint32_t rid) {
  Json out = Json::object();
  out["currentVersion"] = offer.current_version;
  out["version"] = offer.version;
  out["body"] = offer.body;
  out["rawJson"] = offer.raw_json;
  out["rid"] = rid;
  return out;
}

Result<std::optional<PendingUpdate>> Updater::check(std::chrono::milliseconds timeout) {
  if (settings_.endpoints.empty()) return fail("no update endpoint is configured");
  std::string last_error;
  for (const std::string& endpoint : settings_.endpoints) {
    std::string url = expand_update_endpoint(endpoint, update_target(), update_arch(), current_version_);
    auto result = check_url(url, timeout);
    // "No update" is an answer too and ends the search; later endpoints are asked only after a
    // failure. If every endpoint fails, the last error is the one reported.
    if (result) return result;
    last_error = result.error();
  }
  return fail(last_error);
}

Result<std::optional<PendingUpdate>> Updater::check_url(const std::string& url, std::chrono::milliseconds timeout) {
  // Tested here and not in check() because ReleaseUpdates::check() comes in directly with an
  // address of its own.
  if (!is_https_url(url)) return fail("the update endpoint must use https");
  long status = 0;
  auto body = fetch_text(fetcher_, url, timeout, status);
  if (!body) return fail(body.error());
  if (status == 204) return std::optional<PendingUpdate>();
  if (status != 200) return fail("the update endpoint answered HTTP " + std::to_string(status));
  return read_manifest(*body);
}

Result<std::optional<PendingUpdate>> Updater::read_manifest(std::string_view text) {
  Json manifest;
  try {
    manifest = Json::parse(text);
  } catch (const Json::exception&) {
    return fail("the update manifest is not valid JSON");
  }
  if (!manifest.is_object() || !manifest.contains("version") || !manifest["version"].is_string()) {
    return fail("the update manifest has no version");
  }
  std::string version = strip_v(manifest["version"].get<std::string>());
  auto offered = semver::Version::parse(version);
  auto current = semver::Version::parse(current_version_);
  if (!offered) return fail("the update manifest's version is not a semantic version");
  if (!current) return fail("the running version is not a semantic version");
  // Running 1.4.0, an offer of 1.4.0 or 1.3.9 is no update and 1.4.1 goes on. This comes before
  // the package fields are read, so a manifest with nothing newer need not have a package for this
  // platform.
  if (semver::compare(*offered, *current) <= 0) {
    return std::optional<PendingUpdate>();
  }

  // A platform table keyed "<target>-<arch>", or one package for all.
  const Json* package = &manifest;
  std::string platform = std::string(update_target()) + "-" + std::string(update_arch());
  // A platform table, once present, decides alone: if it lacks this platform, a package at the top
  // level is not used instead.
  if (manifest.contains("platforms")) {
    const Json& platforms = manifest["platforms"];
    if (!platforms.is_object() || !platforms.contains(platform)) {
      return fail("the update manifest has no package for " + platform);
    }
    package = &platforms[platform];
  }
  if (!package->is_object() || !package->contains("url") || !(*package)["url"].is_string() ||
      !package->contains("signature") || !(*package)["signature"].is_string()) {
    return fail("the update manifest has no package for " + platform);
  }
  PendingUpdate offer;
  offer.current_version = current_version_;
  offer.version = version;
  // Notes are optional, and anything but a string becomes null without failing the offer.
  offer.body = manifest.contains("notes") && manifest["notes"].is_string() ? manifest["notes"] : Json(nullptr);
  // Copied, not moved, because `package` points into the manifest and is still read below.
  offer.raw_json = manifest;
  offer.url = (*package)["url"].get<std::string>();
  offer.signature = (*package)["signature"].get<std::string>();
  if (!is_https_url(offer.url)) return fail("the update package must be served over https");
  return std::optional<PendingUpdate>(std::move(offer));
}

Result<std::shared_ptr<VerifiedPackage>> Updater::download(const PendingUpdate& offer, std::chrono::milliseconds timeout,
                                                           const std::function<void(const Json&)>& progress) {
  // A missing or malformed key fails before anything is fetched, as no download could be verified
  // without it.
  if (settings_.pubkey.empty()) return fail("updates cannot be verified: no update public key is configured");
  auto key = parse_minisign_public_key(settings_.pubkey);
  if (!key) return fail(key.error());
  // Tested again because an offer need not come from read_manifest(): ReleaseUpdates::store() can
  // make one without setting an address.
  if (!is_https_url(offer.url)) return fail("the update package must be served over https");

  std::string bytes;
  bool too_large = false;
  FetchCallbacks callbacks;
  callbacks.on_start = [&](std::optional<uint64_t> length) {
    Json data = Json::object();
    // Without an announced length the data object stays empty, so a page cannot count on a total.
    if (length) data["contentLength"] = *length;
    progress(Json{{"event", "Started"}, {"data", data}});
  };
  callbacks.on_chunk = [&](std::string_view chunk) {
    if (bytes.size() + chunk.size() > kMaxPackageBytes) {
      too_large = true;
      return false;
    }
    bytes.append(chunk);
    progress(Json{{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
    return true;
  };
  auto fetched = fetcher_.get(offer.url, timeout, callbacks);
  // Tested before `fetched`, so the page learns that the size was the cause and not some general
  // fetch error.
  if (too_large) return fail("the update download was too large");
  if (!fetched) return fail(fetched.error());
  if (fetched->status != 200) return fail("the update download answered HTTP " + std::to_string(fetched->status));
  // Finished means fetched, not accepted: the checks below can still fail the download.
  progress(Json{{"event", "Finished"}});

  // Success yields the trusted comment, which the signed fields below are read from.
  auto verified = verify_minisign(*key, std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
                                  offer.signature);
  if (!verified) return fail(verified.error());
  // The manifest is not signed; the package's signature is. Without this an
  // older signed package could be offered under a newer version.
  auto version = signed_field(*verified, "version:");
  if (!version) return fail("the update signature names no version");
  // Compared as text, not by precedence: 1.4.0 and 1.4.0+7 rank the same but do not match here.
  if (*version != offer.version) {
    return fail("the update package is signed as version " + std::string(*version) + ", not " + offer.version);
  }
  // Nor is the platform: a file the publisher signed as another system's
  // package is not installed here, whatever entry of the manifest named it.
  if (auto file = signed_file_name(*verified); file && !file_name_fits_platform(*file, update_arch())) {
    return fail("the update package is signed as " + std::string(*file) + ", a package for another platform");
  }
  // The offer's version equals the signed one by now, so updater_install() can use it to match a
  // package to its offer.
  return std::shared_ptr<VerifiedPackage>(new VerifiedPackage(std::move(bytes), offer.version));
}

Status install_package(const VerifiedPackage& package, const std::filesystem::path& target) {
  if (package.bytes().empty()) return fail("the update package is empty");
  // Only a program this machine can start replaces the running one.
  auto own = own_program_header();
  // Needed even after download(), which lets through a signature that names no file. If the
  // program's own header cannot be read there is nothing to compare with, and the install is
  // refused too.
  if (!own || !is_executable_like(package.bytes(), *own)) {
    return fail("cannot replace the program at " + target.string() + "; it is left as it was");
  }
  struct stat old_stat {};
  // stat() follows a symbolic link, so the file it leads to must be a regular one. A missing
  // target or a directory is refused before anything is written.
  if (::stat(target.c_str(), &old_stat) != 0 || !S_ISREG(old_stat.st_mode)) {
    return fail("cannot find the installed program at " + target.string());
  }
  // The new program keeps the old one's mode, set-id bits included, even when
  // its owner made it read-only: an update replaces the program as a whole.
  AtomicWriteOptions options;
  // The mode has to be read before the write, because afterwards the old file is no longer at this
  // path.
  options.new_file_mode = permission_bits(old_stat);
  options.replace_read_only = true;
  if (!write_file_atomically(target, package.bytes(), options)) {
    return fail("cannot replace the program at " + target.string() + "; it is left as it was");
  }
  return {};
}

}  // namespace lumivane::shell

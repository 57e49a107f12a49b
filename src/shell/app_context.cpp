/*
 * Assembles the application's settings into one context and provides the two text builders that
 * work on them. The policy is kept as separate directives, which content_security_policy joins
 * once a page's script hashes are known. The update endpoint likewise keeps its placeholders until
 * expand_update_endpoint fills them in.
 */
#include "shell/app_context.h"

#include <cstdlib>

#include "support/semver/version.h"
#include "support/build_settings.h"

namespace lumivane::shell {

namespace {

std::vector<std::string> default_policy() {
  return {
      "default-src 'self'",
      "script-src 'self'",
      "style-src 'self'",
      "img-src 'self' data:",
      "connect-src ipc: " + std::string(kIpcOrigin),
      "object-src 'none'",
      "base-uri 'none'",
      "form-action 'none'",
  };
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the searched token
  // is not expanded again and the loop ends. An empty token would match everywhere; callers pass
  // fixed, non-empty ones.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The update endpoint and its signing key; a test build may take both from
// the environment so that a loopback host and a test key can serve updates.
UpdaterSettings updater_settings() {
  std::string endpoint = std::string(LUMIVANE_UPDATE_HOST) + "/updates/v1/{{target}}/{{arch}}/{{current_version}}";
  UpdaterSettings settings{{endpoint}, LUMIVANE_UPDATE_PUBKEY};
#ifdef LUMIVANE_TEST_HOOKS
  // An empty variable counts as unset. The endpoint and the key are overridden independently of
  // each other.
  if (const char* url = std::getenv("LUMIVANE_TEST_UPDATE_ENDPOINT"); url != nullptr && *url != '\0') {
    settings.endpoints = {url};
  }
  if (const char* key = std::getenv("LUMIVANE_TEST_UPDATE_PUBKEY"); key != nullptr && *key != '\0') {
    settings.pubkey = key;
  }
#endif
  return settings;
}

}  // namespace

Result<ApplicationContext> generate_app_context(const AssetTable& assets) {
  ApplicationContext context;
  context.package = PackageInfo{
      .product_name = "Lumivane",
      .version = LUMIVANE_APP_VERSION,
      .identifier = LUMIVANE_APP_IDENTIFIER,
      .package_name = "lumivane-desktop",
  };
  context.window = WindowSettings{
      .label = "main",
      .start_page = "index.html",
      .title = "Lumivane",
      .width = 600,
      .height = 570,
      .min_width = 460,
      .min_height = 460,
  };
  context.policy = default_policy();
  context.updater = updater_settings();
  // The plug-in settings copy the updater's values, so context.updater must be filled before this.
  // The nested pairs become JSON objects: "deep-link" holds {"desktop":{"schemes":["lumivane"]}}.
  context.plugins = Json::object();
  context.plugins["deep-link"] = {{"desktop", {{"schemes", Json::array({"lumivane"})}}}};
  context.plugins["updater"] = {{"endpoints", context.updater.endpoints}, {"pubkey", context.updater.pubkey}};
  if (!semver::Version::parse(context.package.version)) {
    return fail("invalid application version " + context.package.version);
  }
  // Just the address is stored: the table must outlive the context and its copies.
  context.assets = &assets;
  return context;
}

std::string content_security_policy(std::span<const std::string> directives,
                                    std::span<const std::string_view> script_hashes) {
  std::string out;
  for (const std::string& directive : directives) {
    if (!out.empty()) out += "; ";
    out += directive;
    // The name must stand alone or be followed by a space, so a directive such as "script-src-elem
    // 'self'" gets no hashes. With one hash H, "script-src 'self'" becomes "script-src 'self' H".
    if (directive == "script-src" || directive.starts_with("script-src ")) {
      for (std::string_view hash : script_hashes) {
        out += ' ';
        out += hash;
      }
    }
  }
  return out;
}

std::string expand_update_endpoint(std::string_view endpoint, std::string_view target,
                                   std::string_view arch, std::string_view current_version) {
  std::string out(endpoint);
  replace_all(out, "{{target}}", target);
  replace_all(out, "{{arch}}", arch);
  replace_all(out, "{{current_version}}", current_version);
  return out;
}

}  // namespace lumivane::shell

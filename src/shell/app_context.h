// Everything the shell must know about the application before it starts.
// Built once at start from compiled-in data; read-only afterwards.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/asset_table.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane::shell {

struct PackageInfo {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
};

struct WindowSettings {
  std::string label;
  std::string start_page;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centered = true;
  bool visible = false;
  bool focus = true;
  bool resizable = true;
  bool decorations = true;
  bool drag_drop = true;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file
};

struct ApplicationContext {
  PackageInfo package;
  WindowSettings window;
  // Directives in order; the page's script hashes are added to script-src
  // when a page is served.
  std::vector<std::string> policy;
  Json plugins;  // "deep-link" and "updater" settings
  UpdaterSettings updater;
  const AssetTable* assets = nullptr;
};

// The command-channel origin that connect-src admits beside "ipc:".
inline constexpr std::string_view kIpcOrigin = "http://ipc.localhost";
// The scheme and host under which the embedded pages are served.
inline constexpr std::string_view kAppScheme = "lumivane-app";
inline constexpr std::string_view kAppOrigin = "lumivane-app://localhost";

Result<ApplicationContext> generate_app_context(const AssetTable& assets);

// The Content-Security-Policy text of a page with these script hashes.
std::string content_security_policy(std::span<const std::string> directives,
                                    std::span<const std::string_view> script_hashes);

// The updater endpoint with its placeholders filled in.
std::string expand_update_endpoint(std::string_view endpoint, std::string_view target,
                                   std::string_view arch, std::string_view current_version);

}  // namespace lumivane::shell

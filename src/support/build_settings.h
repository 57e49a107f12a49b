// Settings the product leaves to the implementer. Each is a build setting:
// override with -D<NAME>=... at configure time (see CMakeLists.txt).
#pragma once

// Reverse-domain identifier: three lower-case labels, 18 characters.
#ifndef LUMIVANE_APP_IDENTIFIER
#define LUMIVANE_APP_IDENTIFIER "com.lumiv.lumivane"
#endif

// The program's version, from project(VERSION) in CMakeLists.txt.
#ifndef LUMIVANE_APP_VERSION
#error "LUMIVANE_APP_VERSION is defined by the build from project(VERSION)"
#endif

// The documentation's sample key (15 bytes); refused as a real key.
#ifndef LUMIVANE_PLACEHOLDER_API_KEY
#define LUMIVANE_PLACEHOLDER_API_KEY "sk-your-api-key"
#endif

// The three built-in relay origins, the maker's own first: each "https://" and
// a host name, no port, path or trailing "/". The address latency test answers
// keyed by these texts, so the front end's builtinRelayOrigins must list the
// same three in the same order. A test build probes the origins listed in
// LUMIVANE_TEST_RELAY_ORIGINS (comma-separated) instead, and none without it.
#ifndef LUMIVANE_RELAY_ORIGIN_1
#define LUMIVANE_RELAY_ORIGIN_1 "https://api.lumivane.com"
#endif
#ifndef LUMIVANE_RELAY_ORIGIN_2
#define LUMIVANE_RELAY_ORIGIN_2 "https://api2.lumivane.com"
#endif
#ifndef LUMIVANE_RELAY_ORIGIN_3
#define LUMIVANE_RELAY_ORIGIN_3 "https://api3.lumivane.com"
#endif

// One more origin of the maker's service: an address on it counts as a known
// relay address (the page shows it as stored) though it is never measured.
// The window hands it to the page together with the three above.
#ifndef LUMIVANE_SERVICE_ORIGIN
#define LUMIVANE_SERVICE_ORIGIN "https://lumivane.com"
#endif

// The update host; the template service lives on the same host.
#ifndef LUMIVANE_UPDATE_HOST
#define LUMIVANE_UPDATE_HOST "https://update.lumivane.com"
#endif

// The template service; same host as the update endpoint.
#ifndef LUMIVANE_TEMPLATE_SERVICE_URL
#define LUMIVANE_TEMPLATE_SERVICE_URL LUMIVANE_UPDATE_HOST "/config/v1/resolve"
#endif

// Updater public key (minisign, base64); empty disables installing updates.
#ifndef LUMIVANE_UPDATE_PUBKEY
#define LUMIVANE_UPDATE_PUBKEY ""
#endif

// Where the Claude desktop app's installers are opened: the download mirror
// (path "/latest/win-x64") and the app vendor's web site (the offline
// installer's redirect).
#ifndef LUMIVANE_CLAUDE_DESKTOP_MIRROR
#define LUMIVANE_CLAUDE_DESKTOP_MIRROR "https://claude-desktop.lumivane.com"
#endif
#ifndef LUMIVANE_CLAUDE_VENDOR_SITE
#define LUMIVANE_CLAUDE_VENDOR_SITE "https://claude.ai"
#endif

// The relay service's web site; the wallet page is its "/wallet".
#ifndef LUMIVANE_RELAY_SITE
#define LUMIVANE_RELAY_SITE "https://www.lumivane.com"
#endif

// The relay's API base URL that the diagnostics script probes when it is run
// without one.
#ifndef LUMIVANE_DEFAULT_API_BASE_URL
#define LUMIVANE_DEFAULT_API_BASE_URL LUMIVANE_RELAY_ORIGIN_1 "/v1"
#endif

// Host of Claude Code's setup guide ("/docs/en/setup").
#ifndef LUMIVANE_CLAUDE_CODE_GUIDE_HOST
#define LUMIVANE_CLAUDE_CODE_GUIDE_HOST "https://code.claude.com"
#endif

// Host of Microsoft's direct installer download ("/installer/download/<id>").
#ifndef LUMIVANE_MS_DOWNLOAD_HOST
#define LUMIVANE_MS_DOWNLOAD_HOST "https://get.microsoft.com"
#endif

// Host of the official usage endpoint ("/backend-api/wham/usage").
#ifndef LUMIVANE_OFFICIAL_USAGE_HOST
#define LUMIVANE_OFFICIAL_USAGE_HOST "https://chatgpt.com"
#endif

// The release check's manifest: "https://" host "/" owner "/" repository
// "/releases/latest/download/latest.json".
#ifndef LUMIVANE_RELEASE_HOST
#define LUMIVANE_RELEASE_HOST "github.com"
#endif
#ifndef LUMIVANE_RELEASE_OWNER
#define LUMIVANE_RELEASE_OWNER "lumivane"
#endif
#ifndef LUMIVANE_RELEASE_REPOSITORY
#define LUMIVANE_RELEASE_REPOSITORY "lumivane"
#endif

// Where the release check looks for the latest release's manifest.
#pragma once

#include <chrono>
#include <string>

namespace lumivane {

inline constexpr std::chrono::milliseconds kReleaseCheckTimeout{15000};
inline constexpr char kInvalidReleaseEndpoint[] = "Invalid GitHub update endpoint";

// "https://<host>/<owner>/<repository>/releases/latest/download/latest.json"
// from the build settings; test builds may replace it through
// LUMIVANE_TEST_RELEASE_MANIFEST_URL.
std::string release_manifest_url();

}  // namespace lumivane

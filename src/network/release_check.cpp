/*
 * Joins the manifest address from string literals at compile time, unless a test build's non-empty
 * environment variable replaces it whole.
 */
#include "network/release_check.h"

#include <cstdlib>

#include "support/build_settings.h"

namespace lumivane {

std::string release_manifest_url() {
#ifdef LUMIVANE_TEST_HOOKS
  if (const char* url = std::getenv("LUMIVANE_TEST_RELEASE_MANIFEST_URL"); url != nullptr && *url != '\0') return url;
#endif
  return "https://" LUMIVANE_RELEASE_HOST "/" LUMIVANE_RELEASE_OWNER "/" LUMIVANE_RELEASE_REPOSITORY
         "/releases/latest/download/latest.json";
}

}  // namespace lumivane

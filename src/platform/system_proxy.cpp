#include "platform/system_proxy.h"

#include <cstdlib>

namespace lumivane {

namespace {

const char* env(const char* name) { return std::getenv(name); }

}  // namespace

std::optional<ProxySetting> explicit_proxy_for_scheme(std::string_view scheme) {
  if (scheme != "http") return std::nullopt;
  if (env("http_proxy") != nullptr) return std::nullopt;  // libcurl uses it
  const char* upper = env("HTTP_PROXY");
  if (upper == nullptr || *upper == '\0') return std::nullopt;
  ProxySetting setting{upper, std::nullopt};
  // An explicit proxy must still honour the bypass list, read in libcurl's order.
  if (const char* lower_bypass = env("no_proxy")) {
    setting.no_proxy = lower_bypass;
  } else if (const char* upper_bypass = env("NO_PROXY")) {
    setting.no_proxy = upper_bypass;
  }
  return setting;
}

}  // namespace lumivane

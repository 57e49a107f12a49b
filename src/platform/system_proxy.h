// The system proxy on Linux: the usual proxy environment variables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumivane {

struct ProxySetting {
  std::string proxy;                    // proxy URL to use
  std::optional<std::string> no_proxy;  // hosts that bypass it
};

// libcurl reads http_proxy, HTTPS_PROXY/https_proxy, ALL_PROXY/all_proxy and
// NO_PROXY/no_proxy itself, but ignores upper-case HTTP_PROXY (a guard for CGI
// programs, where that name can carry a request header). A desktop program has
// no such exposure, so for plain-http requests the upper-case name counts too;
// this gives the proxy to set explicitly, or none when libcurl's own reading
// already covers the request.
std::optional<ProxySetting> explicit_proxy_for_scheme(std::string_view scheme);

}  // namespace lumivane

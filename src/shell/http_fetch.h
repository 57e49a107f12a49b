// The updater's own HTTP client: https only, redirects followed (release
// hosts answer downloads with them), body streamed to the caller.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace lumivane::shell {

struct FetchCallbacks {
  // Once, before the first chunk; the declared length when the server sent one.
  std::function<void(std::optional<uint64_t> content_length)> on_start;
  // Each piece of the body; false stops the transfer.
  std::function<bool(std::string_view chunk)> on_chunk;
};

struct FetchResult {
  long status = 0;
};

class HttpFetcher {
 public:
  virtual ~HttpFetcher() = default;
  virtual Result<FetchResult> get(const std::string& url, std::chrono::milliseconds timeout,
                                  const FetchCallbacks& callbacks) = 0;
};

// libcurl with the compiled-in trust anchors and the system proxy settings.
class CurlFetcher final : public HttpFetcher {
 public:
  Result<FetchResult> get(const std::string& url, std::chrono::milliseconds timeout,
                          const FetchCallbacks& callbacks) override;
};

// Only https:// addresses are fetched.
bool is_https_url(std::string_view url);

}  // namespace lumivane::shell

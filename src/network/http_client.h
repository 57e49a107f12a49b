// The one HTTP client configuration of the program: HTTP/1.1, no redirects,
// no User-Agent, "zstd,gzip" bodies, the system proxy, a total time-out per
// request that covers the body, and only the compiled-in trust anchors.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace lumivane {

inline constexpr char kHttpClientInitFailed[] = "无法初始化安全网络请求。";

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string url;
  std::vector<HttpHeader> headers;  // an Accept here replaces the default "*/*"
  std::optional<std::chrono::milliseconds> timeout;  // replaces the client's
  // GET without a body; POST of these bytes when present (the template
  // service); the caller sets Content-Type.
  std::optional<std::string> body = std::nullopt;
};

namespace http_detail {
struct Transfer;
struct ClientCore;
}  // namespace http_detail

enum class BodyEnd {
  kComplete,  // the body was read to its end
  kStopped,   // the sink asked to stop; nothing further is read
  kBroken,    // connection, decoding or time-out failure while reading
};

// An answer whose status and headers have arrived; the body waits unread until
// read_body. Dropping it closes the transfer.
class HttpResponse {
 public:
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  long status() const;
  // The final answer's header lines in order, names as sent.
  const std::vector<HttpHeader>& headers() const;
  // The first header with this name (compared without case).
  std::optional<std::string_view> header(std::string_view name) const;
  // The body's declared length, only when it is not content-coded.
  std::optional<std::uint64_t> declared_length() const;
  // When the status and headers had all arrived.
  std::chrono::steady_clock::time_point headers_received_at() const;

  // Hands the decoded body to `sink` chunk by chunk; a false return stops the
  // transfer at once. Reads at most once.
  BodyEnd read_body(const std::function<bool(std::string_view)>& sink);

 private:
  friend class HttpClient;
  explicit HttpResponse(std::unique_ptr<http_detail::Transfer> transfer);
  std::unique_ptr<http_detail::Transfer> transfer_;
};

// A cheap handle: copies share one connection pool and may be used from any
// thread. Sending waits for the status and headers.
class HttpClient {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{8000};

  bool https_only() const;

  // A send failure (connection, proxy, TLS, time-out, a plain-http URL on an
  // https-only client, a header value with a line break) carries a technical
  // text for the caller to replace with its own message; it never holds
  // header values.
  Result<HttpResponse> send(const HttpRequest& request) const;

  // Sends every request at once on the calling thread and waits until each
  // has its headers or has failed; results keep the requests' order.
  std::vector<Result<HttpResponse>> send_all(std::span<const HttpRequest> requests) const;

 private:
  friend Result<HttpClient> build_http_client(bool https_only);
  explicit HttpClient(std::shared_ptr<http_detail::ClientCore> core);
  std::shared_ptr<http_detail::ClientCore> core_;
};

// Fails with kHttpClientInitFailed when the client cannot be set up.
Result<HttpClient> build_http_client(bool https_only);

// False when a header name or value could split the request (CR, LF, NUL) or
// the name is not an HTTP token.
bool is_safe_header(const HttpHeader& header);

}  // namespace lumivane

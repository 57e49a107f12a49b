/*
 * Makes one blocking GET per call on a fresh curl handle and streams the body of a 200 answer to
 * the caller's callbacks. While curl_easy_perform runs, curl calls on_body, and a Transfer on the
 * stack of get carries the state between them. The first piece of body, or the end of an empty
 * one, settles whether the answer is wanted. Another final status still counts as a success: its
 * body is dropped, neither callback runs, and the caller has to look at the status.
 */
#include "shell/http_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "network/trust_anchors.h"

namespace lumivane::shell {

namespace {

struct Transfer {
  CURL* curl = nullptr;
  const FetchCallbacks* callbacks = nullptr;
  bool started = false;
  // Tells a refusal by on_chunk from a failure of curl's own, since both end the transfer with an
  // error code.
  bool stopped = false;
  bool ignore_body = false;  // not a 200 answer: only its status matters
};

void start_once(Transfer& t) {
  if (t.started) return;
  t.started = true;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    t.ignore_body = true;
    return;
  }
  curl_off_t length = -1;
  // curl reports -1 for an undeclared length, which becomes nullopt; a declared 0 is passed on as
  // 0.
  if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  if (t.callbacks->on_start) {
    t.callbacks->on_start(length >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(length)) : std::nullopt);
  }
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  start_once(t);
  // Claims the bytes as consumed; a smaller count would abort the transfer and turn a plain 404
  // into an error.
  if (t.ignore_body) return n;
  if (t.callbacks->on_chunk && !t.callbacks->on_chunk(std::string_view(data, n))) {
    t.stopped = true;
    // A count that differs from n makes curl stop with a write error.
    return 0;
  }
  return n;
}

// The same compiled-in anchors as the program's other requests; test builds
// add the loopback test CA named by LUMIVANE_TEST_CA_FILE.
std::string trust_anchors() {
  std::string anchors(reinterpret_cast<const char*>(kTrustAnchorsPem), kTrustAnchorsPemSize);
#ifdef LUMIVANE_TEST_HOOKS
  if (const char* path = std::getenv("LUMIVANE_TEST_CA_FILE"); path != nullptr && *path != '\0') {
    std::ifstream in(path, std::ios::binary);
    // Keeps the first line of the added PEM text off the last line of the built-in one.
    anchors += "\n";
    anchors.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
#endif
  return anchors;
}

}  // namespace

bool is_https_url(std::string_view url) {
  if (url.size() < 8) return false;
  std::string scheme(url.substr(0, 8));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "https://" && url.size() > 8;
}

Result<FetchResult> CurlFetcher::get(const std::string& url, std::chrono::milliseconds timeout,
                                     const FetchCallbacks& callbacks) {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (!is_https_url(url)) return fail("updates are fetched over https only");
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return fail("cannot start an update request");
  Transfer transfer{curl, &callbacks};
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  // Holds redirects to https as well, since is_https_url sees only the first address.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  // Connecting gets at most 30 seconds of the whole: a timeout of 120000 gives 30000 here, one of
  // 5000 stays 5000.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<int64_t>(timeout.count(), 30000)));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string anchors = trust_anchors();
  // NOCOPY leaves curl reading from `anchors`, which must stay alive and unchanged until the
  // transfer is over.
  curl_blob blob{anchors.data(), anchors.size(), CURL_BLOB_NOCOPY};
  // Clears the default CA file and folder, so that only the blob's anchors count.
  curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Lumivane updater");
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_OK) start_once(transfer);  // an empty body starts too
  curl_easy_cleanup(curl);
  // Comes before the test of `code`, which is an error after a refusal too and would hide the
  // reason.
  if (transfer.stopped) return fail("the update download was too large");
  if (code != CURLE_OK) {
    return fail(std::string("update request failed: ") + (error[0] != '\0' ? error : curl_easy_strerror(code)));
  }
  return FetchResult{status};
}

}  // namespace lumivane::shell

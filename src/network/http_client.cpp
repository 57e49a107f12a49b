/*
 * Sends HTTP requests through libcurl and splits each exchange in two: first the status and
 * headers, later the body on demand. send_all prepares one Transfer per request, attaches them to
 * a shared Multi and drives it until each has headers or has ended. Body data that arrives before
 * anyone reads pauses its transfer; read_body then sets a sink, resumes and drives the same Multi
 * again. The callbacks run inside these drive calls on the calling thread and report back through
 * flags in the Transfer. ClientCore holds what outlives a request: the trust anchors and the share
 * handle with its locks.
 */
#include "network/http_client.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <utility>

#include "network/trust_anchors.h"
#include "platform/system_proxy.h"
#include "support/ascii.h"

namespace lumivane {

namespace http_detail {

// Shared by the copies of a client and by every Transfer it prepares, so it outlives the easy
// handles that point into `anchors` and use `share`.
struct ClientCore {
  bool https_only = true;
  std::string anchors;  // PEM, handed to libcurl without copying
  CURLSH* share = nullptr;
  // One mutex for each kind of shared data, indexed by curl_lock_data. The destructor body runs
  // before members are destroyed, so the locks still exist while curl_share_cleanup calls back
  // into them.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  ~ClientCore() {
    if (share != nullptr) curl_share_cleanup(share);
  }
};

struct Transfer;

// One libcurl multi handle; the transfers of one send_all share it.
struct Multi {
  // May be null when libcurl cannot allocate; send_all checks this before it attaches a transfer.
  CURLM* handle = curl_multi_init();
  std::mutex mutex;
  // Set once when the multi handle reports an error and never cleared: later drive calls return at
  // once, and transfers not yet finished count as failed.
  bool failed = false;

  ~Multi() {
    if (handle != nullptr) curl_multi_cleanup(handle);
  }

  template <class Done>
  void drive(Done done);
};

// The state of one exchange, used as the user pointer of the libcurl callbacks. It must stay at
// one address, hence no copies and ownership by unique_ptr: moving an HttpResponse moves only the
// pointer. `core` and `multi` are released after the destructor body, when the easy handle is
// already gone.
struct Transfer {
  std::shared_ptr<ClientCore> core;
  std::shared_ptr<Multi> multi;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  char error[CURL_ERROR_SIZE] = {};
  // True only after curl_multi_add_handle succeeded; it tells the destructor whether there is
  // anything to remove.
  bool attached = false;
  bool headers_done = false;
  bool paused = false;
  bool finished = false;
  bool body_taken = false;
  bool sink_stopped = false;
  CURLcode result = CURLE_OK;
  // Points at the caller's function only while read_body runs; null means that nobody reads yet.
  const std::function<bool(std::string_view)>* sink = nullptr;
  long status = 0;
  std::vector<HttpHeader> headers;
  std::chrono::steady_clock::time_point headers_at{};

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The order matters: the easy handle leaves the multi before it is cleaned up, and the header
  // list is freed last because libcurl uses it without copying. The lock keeps the removal apart
  // from another thread that drives the same multi for a sibling response.
  ~Transfer() {
    if (easy != nullptr) {
      if (attached && multi) {
        std::lock_guard lock(multi->mutex);
        curl_multi_remove_handle(multi->handle, easy);
      }
      curl_easy_cleanup(easy);
    }
    curl_slist_free_all(header_list);
  }

  // Takes the most specific text there is: libcurl's own message for this transfer, then the
  // failure of the shared driver, then the generic text for the result code.
  std::string failure_text() const {
    if (error[0] != '\0') return error;
    if (multi && multi->failed) return "transfer driver failed";
    return curl_easy_strerror(result);
  }
};

// Lets every attached transfer advance until done() holds or the multi handle fails. The caller
// holds `mutex`. Since siblings advance too, their headers and flags can change while one body is
// being read.
template <class Done>
void Multi::drive(Done done) {
  while (!done() && !failed) {
    int running = 0;
    CURLMcode code = curl_multi_perform(handle, &running);
    int left = 0;
    // Messages are drained even if the perform call reported an error, so transfers that ended in
    // this round keep their own result.
    while (CURLMsg* message = curl_multi_info_read(handle, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* transfer = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
      if (transfer != nullptr) {
        transfer->finished = true;
        transfer->result = message->data.result;
      }
    }
    if (code != CURLM_OK) {
      failed = true;
      return;
    }
    // Checked again before waiting, so that a goal reached in this round does not cost up to 100
    // ms in the poll.
    if (done()) return;
    curl_multi_poll(handle, nullptr, 0, 100, nullptr);
  }
}

}  // namespace http_detail

using http_detail::ClientCore;
using http_detail::Multi;
using http_detail::Transfer;

namespace {

// Folds only A to Z, so the result does not depend on the locale as tolower would.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Connections outlive a request in the shared cache: a child started
// meanwhile must not inherit them.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
  // Setting the flag in the socket call itself leaves no gap in which another thread could fork
  // and start a child.
  int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}

// libcurl calls this once for each complete header line, the status line and the closing blank
// line included. Returning anything but `length` would abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (transfer->headers_done) return length;  // trailers are not headers
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    transfer->headers.clear();  // a new status line: an interim answer ended
    return length;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) {
    long code = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &code);
    // The blank line ends an answer, but a code below 200 is only interim. For a 103 followed by a
    // 200, the first blank line changes nothing, the next status line clears the collected
    // headers, and the second blank line sets headers_done.
    if (code >= 200) {
      transfer->status = code;
      transfer->headers_done = true;
      transfer->headers_at = std::chrono::steady_clock::now();
    }
    return length;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  transfer->headers.push_back(HttpHeader{std::string(line.substr(0, colon)),
                                         std::string(trim_ascii(line.substr(colon + 1), " \t"))});
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (transfer->sink == nullptr) {
    // Nobody reads yet: libcurl keeps the chunk until read_body resumes.
    transfer->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (!(*transfer->sink)(std::string_view(data, length))) {
    transfer->sink_stopped = true;
    // For an empty chunk, 0 would equal `length` and read as success, so 1 is returned instead.
    return length == 0 ? 1 : 0;  // anything but `length` aborts the transfer
  }
  return length;
}

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<ClientCore*>(user)->locks[data].lock();
}

void unlock_share(CURL*, curl_lock_data data, void* user) {
  static_cast<ClientCore*>(user)->locks[data].unlock();
}

bool is_token_char(char c) {
  if (is_ascii_alnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The static is initialised once even when several threads arrive together, and a failure is
// remembered rather than tried again.
bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// version_num packs one byte each for major, minor and patch: 0x075500 is 7, 0x55 = 85, 0, so
// 7.85.0 passes and 7.84.0 does not.
bool curl_has_features() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr) return false;
  const int needed = CURL_VERSION_SSL | CURL_VERSION_LIBZ | CURL_VERSION_ZSTD;
  // CURLOPT_CAINFO_BLOB and CURLOPT_PROTOCOLS_STR need 7.85.
  return (info->features & needed) == needed && info->version_num >= 0x075500;
}

#ifdef LUMIVANE_TEST_HOOKS
// Test builds only: the loopback relay's test CA joins the anchors.
Status add_test_trust_anchor(std::string& anchors) {
  const char* path = std::getenv("LUMIVANE_TEST_CA_FILE");
  // An unset or empty variable leaves the anchors as they are; a file that is named but unreadable
  // or without a certificate fails the set-up.
  if (path == nullptr || *path == '\0') return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(kHttpClientInitFailed);
  std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) return fail(kHttpClientInitFailed);
  // The line break keeps the next BEGIN line on a line of its own even if the text before it does
  // not end in one.
  anchors += "\n";
  anchors += pem;
  return {};
}
#endif

// Applies the TLS settings that every transfer shares; false when libcurl refuses one.
bool set_trust(CURL* easy, const ClientCore& core) {
  // With CURL_BLOB_NOCOPY the handle reads straight from core.anchors, so that string must not
  // change or go away while the handle lives.
  curl_blob blob{const_cast<char*>(core.anchors.data()), core.anchors.size(), CURL_BLOB_NOCOPY};
  bool ok = true;
  // Null clears the CA file and directory that libcurl may have been built with; otherwise the
  // system's certificates could count beside the blob.
  ok &= curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK;
  // An HTTPS proxy has a TLS connection of its own with separate options, so each trust setting is
  // repeated for it.
  ok &= curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO_BLOB, &blob) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L) == CURLE_OK;
  // One value carries both bounds: TLS 1.2 as the minimum and libcurl's default as the maximum.
  ok &= curl_easy_setopt(easy, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_DEFAULT)) == CURLE_OK;
  return ok;
}

// Uses libcurl's own URL parser, so the scheme checked in prepare is the one the transfer will
// see. With flags 0, a text without a scheme is refused instead of guessed.
Result<std::string> url_scheme(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return fail("out of memory");
  std::string scheme;
  char* part = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
    scheme = part;
    curl_free(part);
  }
  curl_url_cleanup(parsed);
  if (scheme.empty()) return fail("invalid URL");
  return scheme;
}

// Checks the request, then builds an easy handle ready to attach. Once the Transfer exists, an
// early return releases everything through its destructor.
Result<std::unique_ptr<Transfer>> prepare(const std::shared_ptr<ClientCore>& core,
                                          const HttpRequest& request) {
  auto scheme = url_scheme(request.url);
  if (!scheme) return fail(scheme.error());
  // https passes on every client, http only where https_only is off, and any other scheme, such as
  // ftp, on none.
  if (*scheme != "https" && (*scheme != "http" || core->https_only)) {
    return fail("scheme not allowed on this client");
  }
  bool has_accept = false;
  for (const HttpHeader& header : request.headers) {
    if (!is_safe_header(header)) return fail("header refused");
    has_accept |= equals_ignoring_case(header.name, "Accept");
  }

  auto transfer = std::make_unique<Transfer>();
  transfer->core = core;
  transfer->easy = curl_easy_init();
  if (transfer->easy == nullptr) return fail("out of memory");

  auto append = [&](const std::string& line) {
    // On failure curl_slist_append returns null and leaves the old list intact, so header_list is
    // replaced only on success and is still freed.
    curl_slist* next = curl_slist_append(transfer->header_list, line.c_str());
    if (next == nullptr) return false;
    transfer->header_list = next;
    return true;
  };
  bool ok = true;
  if (!has_accept) ok &= append("Accept: */*");
  for (const HttpHeader& header : request.headers) {
    // "Name;" is libcurl's way to send a header with an empty value.
    ok &= append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  if (!ok) return fail("out of memory");

  const auto timeout = request.timeout.value_or(HttpClient::kDefaultTimeout);
  CURL* easy = transfer->easy;
  ok &= curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
  // GET is set first; the post options below switch the method to POST when there is a body, even
  // an empty one.
  ok &= curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  if (request.body) {
    // The size has to come before the copy: COPYPOSTFIELDS copies that many bytes, and without it
    // would stop at the first NUL.
    ok &= curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size())) ==
          CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body->data()) == CURLE_OK;
  }
  ok &= curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, core->https_only ? "https" : "http,https") == CURLE_OK;
  // A 3xx answer goes to the caller as it is, so the request's headers are not sent on to another
  // address.
  ok &= curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "zstd,gzip") == CURLE_OK;
  // Counts from the start of the transfer to the end of the body, so the time a response waits
  // unread is used up too.
  ok &= curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count())) == CURLE_OK;
  // Keeps libcurl from using signals for time-outs, which do not mix with several threads.
  ok &= curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  // Without this, a proxy's "200 Connection established" would reach on_header and be taken for
  // the final answer.
  ok &= curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->header_list) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_SHARE, core->share) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error) == CURLE_OK;
  // Lets drive find the Transfer again from the easy handle named in a completion message.
  ok &= curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get()) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &open_socket) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get()) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get()) == CURLE_OK;
  ok &= set_trust(easy, *core);
  // With no explicit proxy the option stays unset, and libcurl then looks at its usual proxy
  // environment variables.
  if (auto proxy = explicit_proxy_for_scheme(*scheme)) {
    ok &= curl_easy_setopt(easy, CURLOPT_PROXY, proxy->proxy.c_str()) == CURLE_OK;
    if (proxy->no_proxy) ok &= curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy->no_proxy->c_str()) == CURLE_OK;
  }
  if (!ok) return fail("transfer set-up failed");
  return transfer;
}

}  // namespace

bool is_safe_header(const HttpHeader& header) {
  if (header.name.empty()) return false;
  for (char c : header.name) {
    // A colon or a space is not a token character, so a name such as "A: b" cannot smuggle in a
    // value.
    if (!is_token_char(c)) return false;
  }
  for (char c : header.value) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

// --- HttpResponse ---

HttpResponse::HttpResponse(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
// The special members are defaulted here because the header only declares Transfer, and unique_ptr
// needs the complete type to delete it. A moved-from response holds no transfer, so its accessors
// must not be called.
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

long HttpResponse::status() const { return transfer_->status; }

const std::vector<HttpHeader>& HttpResponse::headers() const { return transfer_->headers; }

// The view points into the transfer's header list and must not outlive it.
std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const HttpHeader& header : transfer_->headers) {
    if (equals_ignoring_case(header.name, name)) return header.value;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> HttpResponse::declared_length() const {
  // A coded body's declared length is its coded size, which says nothing of
  // what it decodes to.
  if (header("Content-Encoding")) return std::nullopt;
  // libcurl reports -1 when the answer declared no length, which the check below turns into
  // nullopt.
  curl_off_t length = -1;
  if (curl_easy_getinfo(transfer_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
      length < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(length);
}

std::chrono::steady_clock::time_point HttpResponse::headers_received_at() const {
  return transfer_->headers_at;
}

// Blocks the calling thread until the body ends, the sink stops it or the transfer fails. A second
// call gets kBroken without touching the connection, whatever the first one returned.
BodyEnd HttpResponse::read_body(const std::function<bool(std::string_view)>& sink) {
  Transfer& transfer = *transfer_;
  if (transfer.body_taken) return BodyEnd::kBroken;
  transfer.body_taken = true;
  transfer.sink = &sink;
  BodyEnd end = BodyEnd::kBroken;
  {
    // The mutex is shared with the other responses of the same send_all, so their bodies are read
    // one at a time. The sink runs with it held and must not read or drop one of those siblings,
    // which would lock it again.
    std::lock_guard lock(transfer.multi->mutex);
    bool resumed = true;
    if (transfer.paused) {
      transfer.paused = false;
      // Resuming hands the held chunk to the sink before it returns.
      resumed = curl_easy_pause(transfer.easy, CURLPAUSE_CONT) == CURLE_OK;
    }
    // The sink may already have refused the held chunk during the resume; then there is nothing
    // left to drive. A transfer that finished earlier, such as one with no body, makes drive
    // return at once.
    if (resumed && !transfer.sink_stopped) {
      transfer.multi->drive([&] { return transfer.finished || transfer.sink_stopped; });
    }
    // Tested first, because a stop by the sink makes libcurl end the transfer with a write error,
    // which would otherwise look like a broken body.
    if (transfer.sink_stopped) {
      end = BodyEnd::kStopped;
    } else if (transfer.finished && transfer.result == CURLE_OK) {
      end = BodyEnd::kComplete;
    }
  }
  // The caller's function may be gone after this return, so the pointer must not stay behind.
  transfer.sink = nullptr;
  return end;
}

// --- HttpClient ---

HttpClient::HttpClient(std::shared_ptr<ClientCore> core) : core_(std::move(core)) {}

bool HttpClient::https_only() const { return core_->https_only; }

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
  // send_all gives one result per request, so front() exists.
  auto results = send_all(std::span<const HttpRequest>(&request, 1));
  return std::move(results.front());
}

// Each request keeps its slot from start to end: one that cannot be prepared or attached holds its
// error there while the others go on. An empty span meets the goal at once and gives an empty
// list.
std::vector<Result<HttpResponse>> HttpClient::send_all(std::span<const HttpRequest> requests) const {
  auto multi = std::make_shared<Multi>();
  std::vector<Result<std::unique_ptr<Transfer>>> prepared;
  prepared.reserve(requests.size());
  for (const HttpRequest& request : requests) {
    auto transfer = prepare(core_, request);
    if (transfer) {
      (*transfer)->multi = multi;
      if (multi->handle == nullptr || curl_multi_add_handle(multi->handle, (*transfer)->easy) != CURLM_OK) {
        // Assigning the error destroys the Transfer while `attached` is still false, so its
        // destructor does not try to remove it from the multi.
        transfer = fail("transfer driver failed");
      } else {
        (*transfer)->attached = true;
      }
    }
    prepared.push_back(std::move(transfer));
  }
  {
    std::lock_guard lock(multi->mutex);
    multi->drive([&] {
      for (const auto& transfer : prepared) {
        // Settled means headers complete or transfer ended. Failed slots are passed over, so they
        // cannot hold up the wait.
        if (transfer && !(*transfer)->headers_done && !(*transfer)->finished) return false;
      }
      return true;
    });
  }
  std::vector<Result<HttpResponse>> results;
  results.reserve(prepared.size());
  for (auto& transfer : prepared) {
    if (!transfer) {
      results.push_back(fail(transfer.error()));
    } else if (!(*transfer)->headers_done) {
      // It ended without complete headers. A transfer that failed only after its headers still
      // becomes a response, and read_body reports the failure as kBroken.
      results.push_back(fail((*transfer)->failure_text()));
    } else {
      results.push_back(HttpResponse(std::move(*transfer)));
    }
  }
  return results;
}

Result<HttpClient> build_http_client(bool https_only) {
  if (!curl_ready() || !curl_has_features()) return fail(kHttpClientInitFailed);
  auto core = std::make_shared<ClientCore>();
  core->https_only = https_only;
  core->anchors.assign(reinterpret_cast<const char*>(kTrustAnchorsPem), kTrustAnchorsPemSize);
#ifdef LUMIVANE_TEST_HOOKS
  // The anchors must be complete before a handle is given their address, since appending could
  // move the string's buffer.
  if (auto added = add_test_trust_anchor(core->anchors); !added) return fail(added.error());
#endif
  if (core->anchors.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    return fail(kHttpClientInitFailed);
  }
  core->share = curl_share_init();
  if (core->share == nullptr) return fail(kHttpClientInitFailed);
  bool ok = true;
  ok &= curl_share_setopt(core->share, CURLSHOPT_LOCKFUNC, &lock_share) == CURLSHE_OK;
  ok &= curl_share_setopt(core->share, CURLSHOPT_UNLOCKFUNC, &unlock_share) == CURLSHE_OK;
  // The lock callbacks get the raw core pointer. It stays valid because the core owns the share
  // handle and moving the shared_ptr does not move the object.
  ok &= curl_share_setopt(core->share, CURLSHOPT_USERDATA, core.get()) == CURLSHE_OK;
  // Connections, DNS answers and TLS sessions are kept in the share, so a later send can reuse
  // them although each send_all has a multi handle of its own.
  ok &= curl_share_setopt(core->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK;
  ok &= curl_share_setopt(core->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
  ok &= curl_share_setopt(core->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  if (!ok) return fail(kHttpClientInitFailed);
  // Refuse now, not per request, when this libcurl cannot take the anchors.
  CURL* probe = curl_easy_init();
  if (probe == nullptr) return fail(kHttpClientInitFailed);
  // A trial run on a handle that is never sent; it goes through the same set_trust as real
  // transfers.
  ok = set_trust(probe, *core);
  curl_easy_cleanup(probe);
  if (!ok) return fail(kHttpClientInitFailed);
  return HttpClient(std::move(core));
}

}  // namespace lumivane

/*
 * Runs HttpClient against a local relay and checks both ends: what the caller gets back and what
 * the relay recorded. A test first sets a route, then sends to one of the relay's addresses,
 * drains the body through read_all and finally asks the relay which requests arrived. An empty
 * record is the proof that a request was refused before it left or that a redirect was not
 * followed. Some tests change environment variables, which belong to the whole process, so their
 * order against building clients and sending matters.
 */
#include "network/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <string>

#include "mock_relay/mock_relay.h"
#include "network/test_bodies.h"

namespace lumivane {
namespace {

using testing::MockRelay;
using namespace std::chrono_literals;

// The callback accepts every chunk, so reading is never stopped from this side. The text may be
// only part of the body; pass end to learn whether it was complete.
std::string read_all(HttpResponse& response, BodyEnd* end = nullptr) {
  std::string body;
  BodyEnd result = response.read_body([&](std::string_view chunk) {
    body.append(chunk);
    return true;
  });
  if (end != nullptr) *end = result;
  return body;
}

HttpClient client(bool https_only) {
  auto built = build_http_client(https_only);
  EXPECT_TRUE(built.has_value());
  return *built;
}

Json text_route(std::string body, int status = 200) {
  return Json{{"status", status}, {"body", std::move(body)}, {"headers", {{"Content-Type", "text/plain"}}}};
}

class HttpClientTest : public ::testing::Test {
 protected:
  // The framework builds a new fixture for each test, so routes and recorded requests start out
  // empty.
  MockRelay relay;
};

TEST_F(HttpClientTest, SendsOnlyTheFixedHeadersOverHttp11) {
  relay.route("/plain", text_route("hello"));
  // The last member is the request's time-out; nullopt sets none.
  auto response = client(false).send({relay.http("/plain"), {{"X-Api-Key", "sk-abc"}}, std::nullopt});
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->status(), 200);
  // The route spells it Content-Type: response headers are found whatever their case.
  EXPECT_EQ(response->header("content-type"), "text/plain");
  EXPECT_EQ(read_all(*response), "hello");

  auto requests = relay.requests_for("/plain");
  ASSERT_EQ(requests.size(), 1u);
  const Json& sent = requests[0];
  EXPECT_EQ(sent["version"], "HTTP/1.1");
  EXPECT_FALSE(MockRelay::has_header(sent, "User-Agent"));
  EXPECT_FALSE(MockRelay::has_header(sent, "Cookie"));
  EXPECT_EQ(MockRelay::header(sent, "Accept"), "*/*");
  EXPECT_EQ(MockRelay::header(sent, "Accept-Encoding"), "zstd,gzip");
  EXPECT_EQ(MockRelay::header(sent, "X-Api-Key"), "sk-abc");
}

TEST_F(HttpClientTest, RequestAcceptReplacesTheDefault) {
  relay.route("/accept", text_route("{}"));
  auto response = client(false).send({relay.http("/accept"), {{"Accept", "application/json"}}, std::nullopt});
  ASSERT_TRUE(response.has_value());
  const Json sent = relay.requests_for("/accept").at(0);
  // Counts the raw pairs, since looking up a single value would not reveal a default Accept sent
  // alongside the request's own.
  int accepts = 0;
  for (const Json& pair : sent["headers"]) accepts += pair[0] == "Accept";
  EXPECT_EQ(accepts, 1);
  EXPECT_EQ(MockRelay::header(sent, "Accept"), "application/json");
}

TEST_F(HttpClientTest, RedirectsAreAnswersOfTheirOwn) {
  relay.route("/target", text_route("followed"));
  // The target has a working route, so a client that followed would report 200 and leave a request
  // for /target. The check after the loop covers all five statuses at once.
  for (int status : {301, 302, 303, 307, 308}) {
    relay.route("/moved", Json{{"status", status}, {"headers", {{"Location", relay.http("/target")}}}});
    auto response = client(false).send({relay.http("/moved"), {}, std::nullopt});
    ASSERT_TRUE(response.has_value()) << status;
    EXPECT_EQ(response->status(), status);
    EXPECT_EQ(response->header("Location"), relay.http("/target"));
  }
  EXPECT_TRUE(relay.requests_for("/target").empty());
}

TEST_F(HttpClientTest, HttpsOnlyClientRefusesPlainHttpBeforeConnecting) {
  relay.route("/plain", text_route("hello"));
  auto refused = client(true).send({relay.http("/plain"), {}, std::nullopt});
  EXPECT_FALSE(refused.has_value());
  // A failed send alone could also come from a broken connection; the empty record shows that no
  // request reached the relay.
  EXPECT_TRUE(relay.requests().empty());

  // The same path works over TLS, so the scheme was the only reason for the refusal.
  auto allowed = client(true).send({relay.https("/plain"), {}, std::nullopt});
  ASSERT_TRUE(allowed.has_value()) << allowed.error();
  EXPECT_EQ(read_all(*allowed), "hello");
}

TEST_F(HttpClientTest, VerifiesCertificateChainAndHostName) {
  relay.route("/tls", text_route("secure"));
  HttpClient https = client(true);
  EXPECT_TRUE(https.send({relay.https("/tls"), {}, std::nullopt}).has_value());
  EXPECT_TRUE(https.send({relay.https_localhost("/tls"), {}, std::nullopt}).has_value());
  EXPECT_FALSE(https.send({relay.https_rogue("/tls"), {}, std::nullopt}).has_value());
  EXPECT_FALSE(https.send({relay.https_wrongname("/tls"), {}, std::nullopt}).has_value());
  // Only the two accepted names left a request. The other two failed in the handshake, before path
  // or headers were sent.
  EXPECT_TRUE(relay.requests_for("/tls").size() == 2);
}

TEST_F(HttpClientTest, TrustsOnlyTheCompiledInAnchorsWithoutTheTestHook) {
  relay.route("/tls", text_route("secure"));
  // Has to happen before the client is built. The same address is accepted in the test above, so
  // the missing variable is what makes the difference.
  unsetenv("LUMIVANE_TEST_CA_FILE");
  auto response = client(true).send({relay.https("/tls"), {}, std::nullopt});
  EXPECT_FALSE(response.has_value());
}

TEST_F(HttpClientTest, HeaderValuesWithLineBreaksAreNeverSent) {
  relay.route("/h", text_route("x"));
  HttpClient plain = client(false);
  // The NUL case gives its length, 3, because a plain literal would end at the NUL and become the
  // valid value "a". The last two cases have harmless values and fail on the name: one contains a
  // space, one is empty.
  for (const HttpHeader& header : {HttpHeader{"Authorization", "Bearer sk-a\r\nX-Evil: 1"},
                                   HttpHeader{"Authorization", "Bearer sk-a\nX: 1"},
                                   HttpHeader{"Authorization", std::string("a\0b", 3)},
                                   HttpHeader{"Bad Name", "v"}, HttpHeader{"", "v"}}) {
    EXPECT_FALSE(plain.send({relay.http("/h"), {header}, std::nullopt}).has_value()) << header.value;
  }
  EXPECT_TRUE(relay.requests().empty());
}

TEST_F(HttpClientTest, TimeOutCoversTheWholeBody) {
  relay.route("/silent", Json{{"no_answer", true}});
  // Sends the headers and 4 of the 16 body bytes, then goes quiet.
  relay.route("/stalls", Json{{"body", "0123456789abcdef"}, {"stall_after", 4}});
  HttpClient plain = client(false);

  auto silent = plain.send({relay.http("/silent"), {}, 1500ms});
  EXPECT_FALSE(silent.has_value());

  // The send succeeds because the headers arrive in time. The 1500 ms keep running during the
  // read, which therefore ends as broken instead of waiting on the relay.
  auto stalled = plain.send({relay.http("/stalls"), {}, 1500ms});
  ASSERT_TRUE(stalled.has_value()) << "headers came in time";
  BodyEnd end;
  read_all(*stalled, &end);
  EXPECT_EQ(end, BodyEnd::kBroken);
}

TEST_F(HttpClientTest, DecodesGzipAndZstdBodies) {
  const std::string text(100'000, 'z');
  relay.route("/gzip", Json{{"body", text}, {"encode", "gzip"}});
  relay.route("/zstd", testing::zstd_route(text));

  HttpClient plain = client(false);
  for (const char* path : {"/gzip", "/zstd"}) {
    auto response = plain.send({relay.http(path), {}, std::nullopt});
    ASSERT_TRUE(response.has_value()) << path;
    EXPECT_FALSE(response->declared_length().has_value()) << "a coded length says nothing of the body";
    BodyEnd end;
    // The caller sees the 100,000 decoded bytes, whichever coding was used on the wire.
    EXPECT_EQ(read_all(*response, &end), text) << path;
    EXPECT_EQ(end, BodyEnd::kComplete);
  }
}

TEST_F(HttpClientTest, UpperCaseHttpProxyIsHonoured) {
  relay.route("/via-proxy", text_route("proxied"));
  // The relay acts as the proxy. Names under .invalid never resolve, so an answer for
  // relay.invalid can only have come through it.
  const std::string proxy = relay.http();
  const std::string dead = "http://127.0.0.1:1";
  struct Case {
    const char* lower;  // http_proxy
    const char* upper;  // HTTP_PROXY
    const char* no_proxy;
    bool reaches_proxy;
  } cases[] = {
      {nullptr, proxy.c_str(), nullptr, true},
      {proxy.c_str(), nullptr, nullptr, true},
      {dead.c_str(), proxy.c_str(), nullptr, false},  // the lower-case name wins, as in libcurl
      {nullptr, proxy.c_str(), "relay.invalid", false},
      {nullptr, proxy.c_str(), "other.invalid", true},
  };
  // Built once, before the variables change, so the cases also show that they are read for each
  // request and not when the client is built.
  HttpClient plain = client(false);
  int expected = 0;
  for (const Case& c : cases) {
    // A null entry unsets the variable, so nothing carries over from the case before.
    c.lower ? setenv("http_proxy", c.lower, 1) : unsetenv("http_proxy");
    c.upper ? setenv("HTTP_PROXY", c.upper, 1) : unsetenv("HTTP_PROXY");
    c.no_proxy ? setenv("NO_PROXY", c.no_proxy, 1) : unsetenv("NO_PROXY");
    auto response = plain.send({"http://relay.invalid/via-proxy", {}, 2000ms});
    EXPECT_EQ(response.has_value(), c.reaches_proxy) << (c.upper ? c.upper : "") << " " << (c.no_proxy ? c.no_proxy : "");
    if (c.reaches_proxy) ++expected;
  }
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  unsetenv("NO_PROXY");
  auto requests = relay.requests_for("/via-proxy");
  // Three of the five cases reach the proxy. The exact count also rules out a request that arrived
  // although its send was reported as failed.
  ASSERT_EQ(static_cast<int>(requests.size()), expected);
  for (const Json& request : requests) {
    EXPECT_TRUE(request["proxied"].get<bool>());
    EXPECT_EQ(request["target"], "http://relay.invalid/via-proxy");
  }
}

TEST_F(HttpClientTest, SendAllRunsRequestsConcurrently) {
  // Each answer waits until all three requests have arrived: one at a time
  // they would each wait out the barrier and fail the short time-out.
  relay.route("/together", Json{{"body", "ok"}, {"barrier", {{"name", "b"}, {"count", 3}, {"timeout_ms", 6000}}}});
  std::vector<HttpRequest> requests(3, HttpRequest{relay.http("/together"), {}, 5000ms});
  // One of the three goes over TLS, so the requests must overlap across both schemes to pass the
  // barrier.
  requests[1].url = relay.https("/together");
  auto responses = client(false).send_all(requests);
  ASSERT_EQ(responses.size(), 3u);
  for (auto& response : responses) {
    ASSERT_TRUE(response.has_value()) << response.error();
    EXPECT_EQ(response->status(), 200);
    EXPECT_EQ(read_all(*response), "ok");
  }
}

TEST_F(HttpClientTest, CopiesShareTheClientAcrossThreads) {
  relay.route("/shared", text_route("same"));
  HttpClient shared = client(true);
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 4; ++i) {
    // Each thread owns its copy of the client and of the address; only the atomic counter is
    // shared by reference.
    threads.emplace_back([copy = shared, &good, url = relay.https("/shared")] {
      for (int j = 0; j < 5; ++j) {
        auto response = copy.send({url, {}, std::nullopt});
        if (response && read_all(*response) == "same") ++good;
      }
    });
  }
  // Joining first keeps the counter alive for the threads and makes the total final: 4 threads
  // with 5 answers each give 20.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 20);
}

}  // namespace
}  // namespace lumivane

/*
 * Measures how quickly relay origins answer /api/status and checks which answers count.
 * probe_api_addresses takes a client and a list of origins and returns one optional figure for
 * each, in the same order; address_latencies joins the two lists into an object sorted by origin,
 * with null for a failed probe. measure_api_addresses does both for the built-in origins, which an
 * environment variable can replace. A failed probe is a result and not an error, so it must not
 * disturb its neighbours.
 */
#include "network/latency.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mock_relay/mock_relay.h"

namespace lumivane {
namespace {

using testing::MockRelay;
using namespace std::chrono_literals;

// An empty type leaves the header out altogether, which differs from sending it with an empty
// value.
Json status_route(const std::string& content_type, int status = 200) {
  Json route = {{"status", status}, {"body", "{}"}};
  if (!content_type.empty()) route["headers"] = {{"Content-Type", content_type}};
  return route;
}

class LatencyTest : public ::testing::Test {
 protected:
  HttpClient client() {
    auto built = build_http_client(true);
    EXPECT_TRUE(built.has_value());
    return *built;
  }
  MockRelay relay;
};

TEST_F(LatencyTest, ProbesRunConcurrentlyAndTheAnswerIsSortedByOrigin) {
  // Every origin answers only once all three probes have arrived: probes made
  // one after the other would each time out and come back null.
  Json together = status_route("application/json");
  // The barrier holds for 6000 ms and a probe gives up after 5000, so a probe on its own fails
  // before the barrier can let it go.
  together["barrier"] = {{"name", "probe"}, {"count", 3}, {"timeout_ms", 6000}};
  relay.route("/api/status", together);
  const std::vector<std::string> origins = {relay.https3(), relay.https(), relay.https2()};
  auto latencies = probe_api_addresses(client(), origins, 5000ms);
  ASSERT_EQ(latencies.size(), 3u);
  for (const auto& latency : latencies) {
    ASSERT_TRUE(latency.has_value());
    // Zero is a valid figure for a very fast answer; a failed probe is an empty optional instead.
    EXPECT_GE(*latency, 0);
  }
  Json answer = address_latencies(origins, latencies);
  std::vector<std::string> keys;
  // Json keeps members in the order they were added, so this order shows that the answer was built
  // sorted and not in the order of the probes.
  for (const auto& [key, value] : answer.items()) keys.push_back(key);
  std::vector<std::string> sorted = origins;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(keys, sorted);

  for (const Json& request : relay.requests_for("/api/status")) {
    EXPECT_EQ(MockRelay::header(request, "Accept"), "application/json");
    EXPECT_EQ(MockRelay::header(request, "Cache-Control"), "no-cache");
    EXPECT_FALSE(MockRelay::has_header(request, "Authorization"));
    EXPECT_FALSE(MockRelay::has_header(request, "User-Agent"));
  }
}

TEST_F(LatencyTest, OnlyA2xxJsonAnswerPasses) {
  // The type must be exactly application/json in lower case, either alone or with a semicolon
  // directly after it. That is why a space before the semicolon fails while a tab after it passes.
  // A parameter with bytes outside ASCII fails despite the right beginning, and a redirect fails
  // despite the right type.
  struct Case {
    Json route;
    bool passes;
  } cases[] = {
      {status_route("application/json"), true},
      {status_route("application/json; charset=utf-8"), true},
      {status_route("application/json;\tcharset=utf-8"), true},
      {status_route("application/json", 204), true},
      {status_route("Application/JSON"), false},
      {status_route("application/json ; charset=utf-8"), false},
      {status_route("application/jsonx"), false},
      {status_route("text/plain"), false},
      {status_route(""), false},
      {status_route("application/json; x=\xC3\xA9"), false},
      {status_route("application/json", 301), false},
      {status_route("application/json", 302), false},
      {status_route("application/json", 404), false},
      {status_route("application/json", 500), false},
  };
  HttpClient https = client();
  const std::vector<std::string> origins = {relay.https()};
  for (const Case& c : cases) {
    relay.route("/api/status", c.route);
    auto latencies = probe_api_addresses(https, origins, 5000ms);
    EXPECT_EQ(latencies.at(0).has_value(), c.passes) << c.route.dump();
  }
}

TEST_F(LatencyTest, UnreachableOriginsAreNullWithoutHarmingTheOthers) {
  // The prefix ties a route to one of the relay's listeners, so the three origins can answer the
  // same path differently.
  relay.route("https:/api/status", status_route("application/json"));
  relay.route("https2:/api/status", Json{{"no_answer", true}});
  // A slow or endless body does not delay the figure: the body is never read.
  relay.route("https3:/api/status", Json{{"headers", {{"Content-Type", "application/json"}}},
                                         {"body", std::string(1000, ' ')}, {"stall_after", 0}});
  // The checks below go by position in this list, so a new origin belongs at the end.
  const std::vector<std::string> origins = {relay.https(),       relay.https2(),          relay.https3(),
                                            "https://127.0.0.1:1", relay.https_rogue(), relay.http()};
  // The silent origin uses up its whole 2500 ms, yet the others still get their figures.
  auto latencies = probe_api_addresses(client(), origins, 2500ms);
  ASSERT_EQ(latencies.size(), origins.size());
  EXPECT_TRUE(latencies[0].has_value());
  EXPECT_FALSE(latencies[1].has_value()) << "no answer within the probe's time-out";
  EXPECT_TRUE(latencies[2].has_value());
  EXPECT_FALSE(latencies[3].has_value()) << "refused";
  EXPECT_FALSE(latencies[4].has_value()) << "untrusted certificate";
  EXPECT_FALSE(latencies[5].has_value()) << "plain http on the https-only client";

  Json answer = address_latencies(origins, latencies);
  // Failed origins stay in the answer: all six keys are there, four of them null.
  EXPECT_EQ(answer.size(), origins.size());
  EXPECT_TRUE(answer[relay.https_rogue()].is_null());
  EXPECT_TRUE(answer[relay.https()].is_number_unsigned() || answer[relay.https()].is_number_integer());
}

TEST_F(LatencyTest, CommandMeasuresTheBuiltInOrigins) {
  relay.route("/api/status", status_route("application/json"));
  const std::string list = relay.https() + "," + relay.https2() + ",https://127.0.0.1:1";
  // The comma-separated list takes the place of the built-in origins, so the command runs without
  // reaching a public server.
  setenv("LUMIVANE_TEST_RELAY_ORIGINS", list.c_str(), 1);
  auto answer = measure_api_addresses();
  unsetenv("LUMIVANE_TEST_RELAY_ORIGINS");
  // One refused origin does not fail the command; it only shows up as null in the answer.
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->size(), 3u);
  EXPECT_TRUE(answer->at(relay.https()).is_number());
  EXPECT_TRUE(answer->at(relay.https2()).is_number());
  EXPECT_TRUE(answer->at("https://127.0.0.1:1").is_null());
}

TEST(BuiltinRelayOrigins, AreThreeBareHttpsOrigins) {
  // Clears a list set outside the test, which would otherwise be returned in place of the built-in
  // one.
  unsetenv("LUMIVANE_TEST_RELAY_ORIGINS");
  auto origins = builtin_relay_origins();
  ASSERT_EQ(origins.size(), 3u);
  for (const std::string& origin : origins) {
    ASSERT_TRUE(origin.starts_with("https://")) << origin;
    const std::string host = origin.substr(8);
    EXPECT_FALSE(host.empty());
    EXPECT_EQ(host.find_first_of(":/?#@ "), std::string::npos) << origin;
  }
}

}  // namespace
}  // namespace lumivane

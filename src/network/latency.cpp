/*
 * Times a status request to each relay origin and turns the timings into a JSON object keyed by
 * origin. measure_api_addresses drives it: it builds the client, takes the origin list, passes
 * both to the probe and pairs the results with the origins by index. That pairing holds only while
 * the probe gives one entry per origin in the same order, so a failed origin yields an empty entry
 * instead of being dropped.
 */
#include "network/latency.h"

#include <cstdlib>
#include <map>

#include "support/build_settings.h"

namespace lumivane {

namespace {

#ifdef LUMIVANE_TEST_HOOKS
const char* test_relay_origins() { return std::getenv("LUMIVANE_TEST_RELAY_ORIGINS"); }
#endif

}  // namespace

std::vector<std::string> builtin_relay_origins() {
#ifdef LUMIVANE_TEST_HOOKS
  if (const char* override_list = test_relay_origins()) {
    std::vector<std::string> origins;
    std::string_view rest = override_list;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      // Without a comma, find gives npos and substr takes the whole rest. "a,,b" gives three
      // entries, the middle one empty; "a," gives only "a".
      origins.emplace_back(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return origins;
  }
#endif
  return {LUMIVANE_RELAY_ORIGIN_1, LUMIVANE_RELAY_ORIGIN_2, LUMIVANE_RELAY_ORIGIN_3};
}

bool is_json_content_type(std::string_view value) {
  for (char c : value) {
    // Bytes above 0x7E fail whether char is signed or not: as signed values they are negative and
    // so below 0x20.
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  // Exact and case-sensitive: "application/json; charset=utf-8" passes, "Application/JSON" and
  // "application/json ;" do not.
  return value.substr(0, value.find(';')) == "application/json";
}

std::vector<std::optional<std::int64_t>> probe_api_addresses(const HttpClient& client,
                                                              std::span<const std::string> origins,
                                                              std::chrono::milliseconds timeout) {
  std::vector<HttpRequest> requests;
  for (const std::string& origin : origins) {
    requests.push_back({origin + "/api/status", {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}}, timeout});
  }
  // One start time serves all requests, so each figure counts from the same moment.
  const auto started = std::chrono::steady_clock::now();
  auto responses = client.send_all(requests);
  std::vector<std::optional<std::int64_t>> latencies;
  for (auto& response : responses) {
    std::optional<std::int64_t> latency;
    if (response && response->status() >= 200 && response->status() <= 299) {
      if (auto type = response->header("Content-Type"); type && is_json_content_type(*type)) {
        latency = std::chrono::duration_cast<std::chrono::milliseconds>(response->headers_received_at() - started).count();
      }
    }
    latencies.push_back(latency);
  }
  return latencies;
}

Json address_latencies(std::span<const std::string> origins,
                       const std::vector<std::optional<std::int64_t>>& latencies) {
  std::map<std::string, std::optional<std::int64_t>> sorted;
  // An origin listed twice keeps the latency of its last position.
  for (std::size_t i = 0; i < origins.size() && i < latencies.size(); ++i) sorted[origins[i]] = latencies[i];
  Json answer = Json::object();
  for (const auto& [origin, latency] : sorted) answer[origin] = latency ? Json(*latency) : Json(nullptr);
  return answer;
}

Result<Json> measure_api_addresses(std::chrono::milliseconds timeout) {
  auto client = build_http_client(true);
  if (!client) return fail(kHttpClientInitFailed);
  const std::vector<std::string> origins = builtin_relay_origins();
#ifdef LUMIVANE_TEST_HOOKS
  // Tests reach loopback only: without their own origins the real ones count
  // as unreachable, as on a machine without network.
  if (test_relay_origins() == nullptr) {
    // Empty optionals, one per origin, keep every origin in the answer with a null.
    return address_latencies(origins, std::vector<std::optional<std::int64_t>>(origins.size()));
  }
#endif
  return address_latencies(origins, probe_api_addresses(*client, origins, timeout));
}

}  // namespace lumivane

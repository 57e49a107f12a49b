// The latency test of the built-in relay addresses.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "network/http_client.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

inline constexpr std::chrono::milliseconds kAddressProbeTimeout{5000};

// The three built-in relay origins in their fixed order (build settings; a
// test build may replace them through LUMIVANE_TEST_RELAY_ORIGINS, a comma-
// separated list).
std::vector<std::string> builtin_relay_origins();

// Probes <origin>/api/status for every origin at once on the calling thread.
// Each result is the whole milliseconds until a 2xx answer with a JSON
// Content-Type arrived, or none; the bodies are never read.
std::vector<std::optional<std::int64_t>> probe_api_addresses(const HttpClient& client,
                                                              std::span<const std::string> origins,
                                                              std::chrono::milliseconds timeout = kAddressProbeTimeout);

// AddressLatencies: one member per origin, sorted by key, null when the
// origin did not pass.
Json address_latencies(std::span<const std::string> origins,
                       const std::vector<std::optional<std::int64_t>>& latencies);

// The command: a fresh https-only client, the built-in origins probed
// concurrently. Fails only when the client cannot be built. A test build
// without LUMIVANE_TEST_RELAY_ORIGINS probes nothing and answers nulls.
Result<Json> measure_api_addresses(std::chrono::milliseconds timeout = kAddressProbeTimeout);

// True when a Content-Type value names JSON as the probe requires: printable
// ASCII and tabs only, and exactly "application/json" before any ";".
bool is_json_content_type(std::string_view value);

}  // namespace lumivane

/*
 * Checks how a response body becomes one JSON value or one of three errors: too large, interrupted
 * or invalid. Each test gives the relay a body with a certain length, coding or break, and fetch()
 * sends the request and hands the response to read_json_body with a cap. Comparing the exact error
 * matters, because several routes could fail for more than one reason.
 */
#include "network/json_body.h"

#include <gtest/gtest.h>

#include <string>

#include "mock_relay/mock_relay.h"
#include "network/test_bodies.h"

namespace lumivane {
namespace {

using testing::json_text_of_size;
using testing::MockRelay;
using namespace std::chrono_literals;

class JsonBodyTest : public ::testing::Test {
 protected:
  // A failed send is recorded as a test failure and returned under a text of its own, so it cannot
  // pass for one of the body errors. The response is moved into the reader, which uses it up.
  Result<Json> fetch(const std::string& path, std::size_t cap,
                     std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
    auto client = build_http_client(false);
    EXPECT_TRUE(client.has_value());
    auto response = client->send({relay.http(path), {}, timeout});
    EXPECT_TRUE(response.has_value()) << path;
    if (!response) return fail("send failed");
    return read_json_body(std::move(*response), cap);
  }

  MockRelay relay;
};

TEST_F(JsonBodyTest, CapAllowsExactlyItsSizeHoweverTheLengthIsKnown) {
  constexpr std::size_t cap = 4096;
  // The length is announced, sent chunk by chunk, or not given at all. With 1000-byte chunks the
  // 4096 bytes do not end on a chunk border, so the cap must be counted by bytes across chunks.
  for (const char* length : {"declared", "chunked", "none"}) {
    relay.route("/exact", Json{{"body", json_text_of_size(cap)}, {"length", length}, {"chunk_size", 1000}});
    relay.route("/over", Json{{"body", json_text_of_size(cap + 1)}, {"length", length}, {"chunk_size", 1000}});
    auto exact = fetch("/exact", cap);
    ASSERT_TRUE(exact.has_value()) << length << ": " << exact.error();
    // The text is one JSON string whose two quotes count towards its size: 4096 bytes hold 4094
    // characters.
    EXPECT_EQ(exact->get<std::string>().size(), cap - 2);
    EXPECT_EQ(fetch("/over", cap), fail(kBodyTooLarge)) << length;
  }
}

TEST_F(JsonBodyTest, RealModelListCapIsOneMebibyte) {
  relay.route("/exact", Json{{"body", json_text_of_size(kModelListBodyCap)}, {"length", "chunked"},
                             {"chunk_size", 65536}});
  relay.route("/over", Json{{"body", json_text_of_size(kModelListBodyCap + 1)}});
  EXPECT_TRUE(fetch("/exact", kModelListBodyCap).has_value());
  EXPECT_EQ(fetch("/over", kModelListBodyCap), fail(kBodyTooLarge));
}

TEST_F(JsonBodyTest, OverlongAnswersAreRefusedWithoutWaitingForTheRest) {
  // A declared length over the cap is refused before reading, even though
  // the few bytes that come would fit; an undeclared body is refused as soon
  // as it passes the cap, though the server then stalls far past the
  // time-out and would otherwise end as an interrupted read.
  relay.route("/declared", Json{{"body", "{}"}, {"length", 10'000'000}, {"stall_after", 2}});
  // The 2000 bytes sent before the stall are already twice the cap of 1000.
  relay.route("/undeclared", Json{{"body", json_text_of_size(5000)}, {"length", "chunked"}, {"stall_after", 2000}});
  EXPECT_EQ(fetch("/declared", 1000, 3000ms), fail(kBodyTooLarge));
  EXPECT_EQ(fetch("/undeclared", 1000, 3000ms), fail(kBodyTooLarge));
}

TEST_F(JsonBodyTest, CapCountsDecodedBytesOfCodedBodies) {
  const std::string big = json_text_of_size(200'000);  // compresses to a few hundred bytes
  relay.route("/gzip", Json{{"body", big}, {"encode", "gzip"}});
  relay.route("/zstd", testing::zstd_route(big));
  for (const char* path : {"/gzip", "/zstd"}) {
    // The same coded body is refused at 100,000 and accepted at 200,000. Counting bytes on the
    // wire would let it through both times.
    EXPECT_EQ(fetch(path, 100'000), fail(kBodyTooLarge)) << path;
    auto fits = fetch(path, 200'000);
    ASSERT_TRUE(fits.has_value()) << path;
    EXPECT_EQ(fits->get<std::string>().size(), 200'000u - 2);
  }
}

TEST_F(JsonBodyTest, BrokenBodiesAreInterruptions) {
  relay.route("/dropped", Json{{"body", R"({"models": [1, 2, 3]})"}, {"close_after", 5}});
  relay.route("/stalled", Json{{"body", R"({"models": [1, 2, 3]})"}, {"stall_after", 5}});
  // A body that does not decode is reported as interrupted, not as invalid JSON, since no text was
  // obtained to parse.
  relay.route("/bad-gzip", Json{{"body", "not gzip at all"}, {"headers", {{"Content-Encoding", "gzip"}}}});
  EXPECT_EQ(fetch("/dropped", 1000), fail(kBodyInterrupted));
  EXPECT_EQ(fetch("/stalled", 1000, 1500ms), fail(kBodyInterrupted));
  EXPECT_EQ(fetch("/bad-gzip", 1000), fail(kBodyInterrupted));
}

TEST_F(JsonBodyTest, OnlyOneWholeJsonTextIsAccepted) {
  struct Case {
    std::string body;
    // A byte-order mark, a byte that is not UTF-8 and anything but white space after the value are
    // refused. The 100,000 open brackets must come back as an error and not exhaust the stack,
    // while 100 closed levels are fine. A bare null, string or array is a whole JSON text too.
    bool valid;
  } cases[] = {
      {"", false},
      {"   ", false},
      {"<html>oops</html>", false},
      {R"({"a": 1} x)", false},
      {R"({"a": 1}{"b": 2})", false},
      {"\xEF\xBB\xBF{}", false},
      {"{\"a\": \"\xFF\"}", false},
      {std::string(100'000, '['), false},
      {std::string(100, '[') + std::string(100, ']'), true},
      {"{\"a\": 1}\n\t ", true},
      {"null", true},
      {"\"text\"", true},
      {"[1, 2.5, true]", true},
  };
  for (const Case& c : cases) {
    // Sent as base64 because the route is itself JSON, which cannot carry the raw \xFF byte.
    relay.route("/body", Json{{"body_b64", base64_encode(c.body)}});
    // The cap is far above the longest body, so a refusal here comes from the parser.
    auto value = fetch("/body", 1'000'000);
    EXPECT_EQ(value.has_value(), c.valid) << c.body.substr(0, 40);
    if (!c.valid) EXPECT_EQ(value, fail(kBodyInvalid)) << c.body.substr(0, 40);
  }
}

TEST_F(JsonBodyTest, KeepsMemberOrderAndStatusIsNotLookedAt) {
  // "z" comes before "a", so an object that sorted its members would print differently. Status 500
  // does not stop the body from being read.
  relay.route("/ordered", Json{{"status", 500}, {"body", R"({"z": 1, "a": {"y": 2, "b": 3}})"}});
  auto value = fetch("/ordered", 1000);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->dump(), R"({"z":1,"a":{"y":2,"b":3}})");
}

}  // namespace
}  // namespace lumivane

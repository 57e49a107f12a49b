/*
 * Checks fetch_claude_models against a loopback relay: the address and headers it sends, how each
 * kind of answer becomes a list of ids or a message, and which input is refused before anything is
 * sent. A test sets a route, fetches, and compares the whole Result; the relay's request log then
 * shows what was sent or left unsent. The route has to be set before the fetch it answers, and
 * setting the same path again replaces it.
 */
#include "claude/claude_models.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mock_relay/mock_relay.h"
#include "network/json_body.h"
#include "network/models.h"
#include "network/test_bodies.h"

namespace lumivane {
namespace {

using testing::MockRelay;
using Ids = std::vector<std::string>;

constexpr char kKey[] = "sk-test-0123456789abcdef";

// Takes entries of any shape, so that the cases can also put strings or an object where a list of
// models belongs.
Json data_of(const Json& entries) { return Json{{"body_json", {{"data", entries}}}}; }

// GoogleTest makes a new fixture for each test, so each starts with its own relay, no routes and
// an empty log.
class FetchClaudeModels : public ::testing::Test {
 protected:
  Result<Ids> fetch(const std::string& key = kKey) { return fetch_claude_models(relay.http("/api"), key); }
  MockRelay relay;
};

TEST_F(FetchClaudeModels, SameAddressWithOrWithoutV1AndTheAnthropicHeaders) {
  relay.route("/api/v1/models", data_of({{{"id", "claude-a"}}, {{"id", "claude-b"}, {"type", "model"}}}));
  for (const std::string& base : {relay.http("/api"), relay.http("/api/v1"), relay.http("/api/v1/")}) {
    // The key goes in with a space before it and a line break after it. The header check below
    // expects it without either.
    EXPECT_EQ(fetch_claude_models(base, std::string(" ") + kKey + "\n"), (Ids{"claude-a", "claude-b"})) << base;
  }
  auto requests = relay.requests_for("/api/v1/models");
  ASSERT_EQ(requests.size(), 3u);
  for (const Json& request : requests) {
    EXPECT_EQ(MockRelay::header(request, "x-api-key"), kKey);
    EXPECT_EQ(MockRelay::header(request, "anthropic-version"), "2023-06-01");
    EXPECT_FALSE(MockRelay::has_header(request, "Authorization"));
  }
  relay.route("/v1/models", data_of({{{"id", "tls"}}}));
  // The certificate is accepted here through the CA file that the relay's constructor put into the
  // environment.
  EXPECT_EQ(fetch_claude_models(relay.https(), kKey), (Ids{"tls"}));
}

TEST_F(FetchClaudeModels, AnswersAndTheirMessages) {
  Json five_thousand = Json::array();
  // The remainder makes the last entry, i = 4999, repeat "m0": 5000 entries with 4999 different
  // ids.
  for (int i = 0; i < 5000; ++i) five_thousand.push_back({{"id", "m" + std::to_string(i % 4999)}});
  Json too_many = five_thousand;
  // One entry more, 5001 in all, and the answer counts as malformed.
  too_many.push_back({{"id", "x"}});
  struct Case {
    Json route;
    Result<Ids> expected;
  } cases[] = {
      {Json{{"status", 401}}, fail(kModelListRefusedKey)},
      {Json{{"status", 403}}, fail(kModelListRefusedKey)},
      {Json{{"status", 302}, {"headers", {{"Location", "/elsewhere"}}}}, fail(kModelListRefusedKey)},
      {Json{{"status", 500}}, fail(kModelListRefusedKey)},
      {data_of({{{"id", "a"}}, {{"id", "b"}}, {{"id", "a"}}, {{"id", "c"}}}), Ids{"a", "b", "c"}},
      {data_of(Json::array()), Ids{}},
      {data_of({{{"id", nullptr}}}), fail("请选择有效的模型。")},
      {data_of({{{"id", "a"}}, {{"id", "has space"}}}), fail("请选择有效的模型。")},
      {data_of({"claude-a"}), fail("请选择有效的模型。")},
      {data_of(too_many), fail(kModelListMalformed)},
      {data_of(Json::object()), fail(kModelListMalformed)},
      {Json{{"body_json", {{"models", Json::array()}}}}, fail(kModelListMalformed)},
      {Json{{"body_json", Json::array()}}, fail(kModelListMalformed)},
      {Json{{"body", "<html></html>"}}, fail(kBodyInvalid)},
      {Json{{"body", R"({"data": [)"}, {"close_after", 3}}, fail(kBodyInterrupted)},
      {Json{{"body", testing::json_text_of_size(kModelListBodyCap + 1)}}, fail(kBodyTooLarge)},
  };
  for (const Case& c : cases) {
    // Replaces the route of the case before. The dump is cut to 100 characters so that the
    // oversized body does not flood a failure message.
    relay.route("/api/v1/models", c.route);
    EXPECT_EQ(fetch(), c.expected) << c.route.dump().substr(0, 100);
  }
  relay.route("/api/v1/models", data_of(five_thousand));
  auto all = fetch();
  ASSERT_TRUE(all.has_value());
  // The largest accepted list, with the repeated "m0" dropped.
  EXPECT_EQ(all->size(), 4999u);
  // The 302 case named this path, so an empty log for it shows that the redirect was not followed.
  EXPECT_TRUE(relay.requests_for("/elsewhere").empty());
}

TEST_F(FetchClaudeModels, ABodyOfExactlyTheCapIsRead) {
  // The JSON around the padding is 28 bytes long, so the padding is the cap less 28.
  const std::string padding(kModelListBodyCap - std::string(R"({"data":[{"id":"m"}],"p":""})").size(), 'x');
  const std::string body = R"({"data":[{"id":"m"}],"p":")" + padding + R"("})";
  ASSERT_EQ(body.size(), kModelListBodyCap);
  relay.route("/api/v1/models", Json{{"body", body}});
  EXPECT_EQ(fetch(), (Ids{"m"}));
}

TEST_F(FetchClaudeModels, InputRulesAndSendFailures) {
  // This answer would succeed, so the failures that follow come from the input and not from the
  // relay.
  relay.route("/api/v1/models", data_of({{{"id", "a"}}}));
  EXPECT_EQ(fetch("not-a-key"), fail("请提供有效的 API 密钥"));
  EXPECT_EQ(fetch_claude_models("relay.example", kKey), fail("请输入有效的 API 地址。"));
  // Checked before the send failures below, while the log can still show that bad input caused no
  // request.
  EXPECT_TRUE(relay.requests().empty());
  EXPECT_EQ(fetch_claude_models("http://127.0.0.1:1", kKey), fail(kModelListUnavailable));
  // A connection that cannot be made and one to this listener give the same message, which differs
  // from that for an error status.
  EXPECT_EQ(fetch_claude_models(relay.https_wrongname(), kKey), fail(kModelListUnavailable));
}

}  // namespace
}  // namespace lumivane

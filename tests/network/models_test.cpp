/*
 * Checks the Codex model list in two layers. The first tests hand JSON documents straight to the
 * parser and compare the ids or the error. The fixture tests then fetch over HTTP from a mock
 * relay: a test registers a route, calls fetch(), and compares the answer as well as the requests
 * the relay recorded. The fetch answers the raw document rather than the ids, yet it already
 * refuses what the parser would refuse.
 */
#include "network/models.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mock_relay/mock_relay.h"
#include "network/json_body.h"
#include "network/test_bodies.h"

namespace lumivane {
namespace {

using testing::MockRelay;
using Ids = std::vector<std::string>;

constexpr char kKey[] = "sk-test-0123456789abcdef";

// An entry that passes every filter, so a test that changes one field knows which field caused the
// result.
Json listed(const std::string& slug) {
  return Json{{"slug", slug}, {"visibility", "list"}, {"supported_in_api", true}};
}

TEST(ParseCodexModelList, ShapeErrorsAndReportedFailures) {
  Json many = Json::array();
  // 5000 entries is the largest list accepted. The copy with one more, 5001, must come back as
  // malformed rather than cut short.
  for (int i = 0; i < 5000; ++i) many.push_back(listed("m" + std::to_string(i)));
  Json too_many = many;
  too_many.push_back(listed("extra"));
  struct Case {
    Json document;
    Result<Ids> expected;
  } cases[] = {
      {Json::array(), fail(kModelListMalformed)},
      {Json{{"data", Json::array()}}, fail(kModelListMalformed)},
      {Json{{"models", Json::object()}}, fail(kModelListMalformed)},
      {Json{{"models", too_many}}, fail(kModelListMalformed)},
      // The array is checked before `error`.
      {Json{{"error", "boom"}}, fail(kModelListMalformed)},
      {Json{{"models", {listed("a")}}, {"error", ""}}, fail(kModelListReportedFailure)},
      {Json{{"models", {listed("a")}}, {"error", 0}}, fail(kModelListReportedFailure)},
      {Json{{"models", {listed("a")}}, {"error", Json::object()}}, fail(kModelListReportedFailure)},
      {Json{{"models", {listed("a")}}, {"error", true}}, fail(kModelListReportedFailure)},
      {Json{{"models", {listed("a")}}, {"error", nullptr}}, Ids{"a"}},
      {Json{{"models", {listed("a")}}, {"error", false}}, Ids{"a"}},
      {Json{{"models", {listed("a")}}, {"success", false}}, fail(kModelListReportedFailure)},
      {Json{{"models", {listed("a")}}, {"success", "false"}}, Ids{"a"}},
      {Json{{"models", {listed("a")}}, {"success", 0}}, Ids{"a"}},
      {Json{{"models", {listed("a")}}, {"success", true}}, Ids{"a"}},
      {Json{{"models", Json::array()}}, Ids{}},
  };
  for (const Case& c : cases) {
    // The dump is cut to 80 characters because the oversized case would otherwise print 5001
    // entries on failure.
    EXPECT_EQ(parse_codex_model_list(c.document), c.expected) << c.document.dump().substr(0, 80);
  }
  // The slugs m0 to m4999 all differ, so dropping duplicates cannot lower the count and 5000 means
  // nothing was lost.
  auto all = parse_codex_model_list(Json{{"models", many}});
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->size(), 5000u);
}

TEST(ParseCodexModelList, OnlyListedApiModelsCountAndOneBadSlugFailsAll) {
  // Visibility must be exactly "list" and supported_in_api the boolean true, so "List" and "true"
  // drop out silently. A non-object entry is skipped as well. The second gpt-a is dropped and the
  // first keeps its place, which leaves three ids.
  Json models = {
      listed("gpt-a"),
      Json{{"slug", "hidden"}, {"visibility", "hide"}, {"supported_in_api", true}},
      Json{{"slug", "upper"}, {"visibility", "List"}, {"supported_in_api", true}},
      Json{{"slug", "stringly"}, {"visibility", "list"}, {"supported_in_api", "true"}},
      Json{{"slug", "no-api"}, {"visibility", "list"}, {"supported_in_api", false}},
      Json{{"slug", ""}, {"visibility", "list"}},  // skipped before its slug is looked at
      "not an object",
      listed("vendor/model:1.5_x"),
      listed("gpt-a"),
      listed("gpt-b"),
  };
  Json extra = {{"models", models}, {"note", "kept"}};
  EXPECT_EQ(parse_codex_model_list(extra), (Ids{"gpt-a", "vendor/model:1.5_x", "gpt-b"}));

  // These entries pass both filters, so their slug is judged, and a bad one rejects the whole list
  // even though "fine" stands before it. A slug of 201 characters is too long; a missing or
  // numeric slug counts as bad too.
  for (const Json& bad : {listed(""), listed("has space"), listed(".dot"), listed(std::string(201, 'a')),
                          Json{{"visibility", "list"}, {"supported_in_api", true}},
                          Json{{"slug", 5}, {"visibility", "list"}, {"supported_in_api", true}}}) {
    Json document = {{"models", {listed("fine"), bad}}};
    EXPECT_EQ(parse_codex_model_list(document), fail("请选择有效的模型。")) << bad.dump();
  }
}

class FetchCodexModelList : public ::testing::Test {
 protected:
  void SetUp() override {
    auto client = build_http_client(true);
    ASSERT_TRUE(client.has_value());
    shared.emplace(std::move(*client));
  }

  // Version comes before key here, while fetch_codex_model_list takes the key first. Both are
  // strings, so a swap would still compile.
  Result<Json> fetch(const std::string& base, const std::string& version = "0.45.0",
                     const std::string& key = kKey) {
    return fetch_codex_model_list(base, key, version, *shared);
  }

  MockRelay relay;
  // Empty until SetUp has built the client, because building can fail; fetch() dereferences it
  // without a check.
  std::optional<HttpClient> shared;
};

// The base has a trailing slash and the key has outer spaces; neither reaches the wire. The plus
// sign in the version must be sent as %2B, since a bare plus in a query is commonly read as a
// space.
TEST_F(FetchCodexModelList, AsksForTheRuntimeVersionWithTheKeyAndAnswersTheWholeDocument) {
  Json document = {{"object", "list"}, {"models", {listed("gpt-5"), listed("gpt-5-mini")}}, {"extra", {1, 2}}};
  relay.route("/relay/v1/models", Json{{"body_json", document}});
  auto answer = fetch(relay.http("/relay/"), "1.0.0-alpha.1+build.7", "  sk-test-0123456789abcdef ");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // Members other than the models, such as "object" and "extra", come back untouched.
  EXPECT_EQ(*answer, document);

  auto requests = relay.requests_for("/relay/v1/models");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["query"], "client_version=1.0.0-alpha.1%2Bbuild.7");
  EXPECT_EQ(MockRelay::header(requests[0], "Authorization"), std::string("Bearer ") + kKey);
  EXPECT_EQ(MockRelay::header(requests[0], "Accept"), "application/json");
}

TEST_F(FetchCodexModelList, HttpsGoesThroughTheSharedClientAndHttpThroughAFreshOne) {
  relay.route("/v1/models", Json{{"body_json", {{"models", {listed("m")}}}}});
  // The shared client is https-only, yet a plain-http relay is served.
  EXPECT_TRUE(fetch(relay.http()).has_value());
  EXPECT_TRUE(fetch(relay.https()).has_value());

  // A shared client built without the test anchor cannot reach the https
  // relay: proof that https requests use it rather than a fresh client.
  const std::string ca = std::getenv("LUMIVANE_TEST_CA_FILE");
  // The variable is gone only while the strict client is built, and is put back at once so that
  // clients built by later tests trust the relay again. Its value was copied first because
  // unsetenv may invalidate the pointer from getenv.
  unsetenv("LUMIVANE_TEST_CA_FILE");
  auto strict = build_http_client(true);
  setenv("LUMIVANE_TEST_CA_FILE", ca.c_str(), 1);
  ASSERT_TRUE(strict.has_value());
  EXPECT_EQ(fetch_codex_model_list(relay.https(), kKey, "0.45.0", *strict), fail(kModelListUnavailable));
  EXPECT_TRUE(fetch_codex_model_list(relay.http(), kKey, "0.45.0", *strict).has_value());
}

TEST_F(FetchCodexModelList, RelayAnswersAndTheirMessages) {
  // The redirect target would answer with a good list, so following the redirect would show up
  // both as a success and as a recorded request.
  relay.route("/target/v1/models", Json{{"body_json", {{"models", {listed("m")}}}}});
  struct Case {
    Json route;
    const char* expected;
  } cases[] = {
      {Json{{"status", 401}}, kModelListRefusedKey},
      {Json{{"status", 403}}, kModelListRefusedKey},
      {Json{{"status", 404}}, kModelListUnavailable},
      {Json{{"status", 500}, {"body_json", {{"models", {listed("m")}}}}}, kModelListUnavailable},
      {Json{{"status", 302}, {"headers", {{"Location", relay.http("/target/v1/models")}}}}, kModelListUnavailable},
      {Json{{"body", "<html>login</html>"}, {"headers", {{"Content-Type", "text/html"}}}}, kModelListUnavailable},
      {Json{{"body", testing::json_text_of_size(kModelListBodyCap + 1)}}, kModelListUnavailable},
      {Json{{"body", R"({"models": [)"}, {"close_after", 5}}, kModelListUnavailable},
      {Json{{"body_json", {{"models", Json::array()}}}}, kModelListEmpty},
      {Json{{"body_json", {{"models", {{{"slug", "x"}, {"visibility", "none"}}}}}}}, kModelListEmpty},
      {Json{{"body_json", {{"models", {listed("m")}}, {"success", false}}}}, kModelListReportedFailure},
      {Json{{"body_json", {{"error", "quota"}}}}, kModelListMalformed},
      {Json{{"body_json", {{"models", {listed("bad slug")}}}}}, "请选择有效的模型。"},
  };
  for (const Case& c : cases) {
    // Each round replaces the route for the same path. The 500 case carries a valid list to show
    // that the status decides before the body is read as models.
    relay.route("/v1/models", c.route);
    EXPECT_EQ(fetch(relay.http()), fail(c.expected)) << c.route.dump().substr(0, 100);
  }
  EXPECT_TRUE(relay.requests_for("/target/v1/models").empty()) << "redirects are never followed";
}

TEST_F(FetchCodexModelList, InputRulesRefuseBeforeAnyRequest) {
  // A working route is in place, so a check that let bad input through would yield a list and a
  // recorded request instead of the expected message.
  relay.route("/v1/models", Json{{"body_json", {{"models", {listed("m")}}}}});
  EXPECT_EQ(fetch(relay.http(), ""), fail(kCodexVersionRequired));
  EXPECT_EQ(fetch(relay.http(), "v0.45.0"), fail(kCodexVersionRequired));
  EXPECT_EQ(fetch("ftp://relay.example"), fail("请输入有效的 API 地址。"));
  EXPECT_EQ(fetch(relay.http(), "0.45.0", "sk-short"), fail("请提供有效的 API 密钥"));
  EXPECT_EQ(fetch(relay.http(), "0.45.0", "sk-test-0123456789\r\nX-Injected: 1"), fail("请提供有效的 API 密钥"));
  EXPECT_TRUE(relay.requests().empty());
}

TEST_F(FetchCodexModelList, UnreachableRelayIsASendFailure) {
  // Nothing is expected to listen on port 1. A connection that fails and a server that is not
  // accepted end in the same message as a bad HTTP status.
  EXPECT_EQ(fetch("http://127.0.0.1:1"), fail(kModelListUnavailable));
  EXPECT_EQ(fetch(relay.https_rogue()), fail(kModelListUnavailable));
}

}  // namespace
}  // namespace lumivane

// The network commands as the front end reaches them: through the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/dispatcher.h"
#include "core/fake_host.h"
#include "common/temp_dir.h"
#include "mock_relay/mock_relay.h"
#include "network/http_client.h"
#include "support/build_settings.h"

namespace lumivane {
namespace {

using testing::MockRelay;

constexpr char kKey[] = "sk-test-0123456789abcdef";

class NetworkCommands : public ::testing::Test {
 protected:
  void SetUp() override { make_state({}, SelectionAuto{}); }

  void make_state(std::vector<Installation> installations, Selection selection) {
    CodexRuntimeState runtime;
    runtime.installations = std::move(installations);
    runtime.selection = std::move(selection);
    auto client = build_http_client(true);
    ASSERT_TRUE(client.has_value());
    runtime.http_client = std::make_shared<HttpClient>(std::move(*client));
    ClaudeState claude;
    claude.backups_dir = home.path() / "claude-backups";
    claude.default_settings_path = home.path() / "settings.json";
    claude.selected_settings_path = claude.default_settings_path;
    CodexState codex;
    codex.data_dir = home.path() / "data";
    codex.default_config_path = home.path() / "config.toml";
    codex.selected_config_path = codex.default_config_path;
    state.reset();
    state = std::make_unique<AppState>(std::move(codex), std::move(claude), home.path() / "claude-desktop",
                                       std::move(runtime), host, host);
  }

  void write_claude_settings(const Json& settings) {
    std::ofstream(home.path() / "settings.json") << settings.dump(2) << "\n";
  }

  void TearDown() override { unsetenv("LUMIVANE_TEST_RELAY_ORIGINS"); }

  Result<Json> call(const std::string& command, const Json& args) {
    std::mutex mutex;
    std::optional<Result<Json>> answer;
    EXPECT_TRUE(dispatch_command(*state, CommandCall{command, args, "main"}, [&](Result<Json> result) {
      std::lock_guard lock(mutex);
      answer = std::move(result);
    }));
    state->tasks.wait_idle();
    std::lock_guard lock(mutex);
    return answer.value_or(fail("no answer"));
  }

  MockRelay relay;
  testing::TempDir home;
  testing::FakeHost host;
  std::unique_ptr<AppState> state;
};

TEST_F(NetworkCommands, MeasureApiAddressesAnswersEveryOriginSorted) {
  relay.route("/api/status", Json{{"headers", {{"Content-Type", "application/json"}}}, {"body", "{}"}});
  const std::string list = relay.https2() + "," + relay.https() + ",https://127.0.0.1:1";
  setenv("LUMIVANE_TEST_RELAY_ORIGINS", list.c_str(), 1);
  auto answer = call("measure_api_addresses", Json::object());
  ASSERT_TRUE(answer.has_value()) << answer.error();
  std::vector<std::string> keys;
  for (const auto& [key, value] : answer->items()) keys.push_back(key);
  std::vector<std::string> sorted = {relay.https2(), relay.https(), "https://127.0.0.1:1"};
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(keys, sorted);
  EXPECT_TRUE(answer->at("https://127.0.0.1:1").is_null());
  EXPECT_TRUE(answer->at(relay.https()).is_number_integer());
  EXPECT_TRUE(answer->at(relay.https2()).is_number_integer());
}

TEST_F(NetworkCommands, MeasureApiAddressesInATestBuildNeverLeavesLoopback) {
  auto answer = call("measure_api_addresses", Json::object());
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->size(), 3u);
  for (const char* origin : {LUMIVANE_RELAY_ORIGIN_1, LUMIVANE_RELAY_ORIGIN_2, LUMIVANE_RELAY_ORIGIN_3}) {
    EXPECT_TRUE(answer->at(origin).is_null()) << origin;
  }
}

TEST_F(NetworkCommands, ClaudeModelsWithATypedKey) {
  relay.route("/v1/models", Json{{"body_json", {{"data", {{{"id", "claude-x"}}, {{"id", "claude-y"}}}}}}});
  auto answer = call("models", Json{{"tool", "claude"}, {"apiKey", kKey}, {"baseUrl", relay.http("/v1")}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, (Json{"claude-x", "claude-y"}));
  EXPECT_EQ(MockRelay::header(relay.requests_for("/v1/models").at(0), "x-api-key"), kKey);

  struct Case {
    Json args;
    const char* expected;
  } cases[] = {
      {Json{{"tool", "claude"}, {"apiKey", kKey}, {"baseUrl", "not a url"}}, "请输入有效的 API 地址。"},
      {Json{{"tool", "claude"}, {"apiKey", "sk-bad key"}, {"baseUrl", relay.http()}}, "请提供有效的 API 密钥"},
  };
  for (const Case& c : cases) EXPECT_EQ(call("models", c.args), fail(c.expected)) << c.args.dump();

  relay.route("/v1/models", Json{{"status", 401}});
  EXPECT_EQ(call("models", Json{{"tool", "claude"}, {"apiKey", kKey}, {"baseUrl", relay.http()}}),
            fail("无法获取模型，请检查密钥及访问权限。"));
}

TEST_F(NetworkCommands, ClaudeModelsReuseTheStoredKeyOnlyForItsAddress) {
  relay.route("/v1/models", Json{{"body_json", {{"data", {{{"id", "stored-key-model"}}}}}}});
  write_claude_settings(Json{{"env", {{"ANTHROPIC_BASE_URL", relay.http()}, {"ANTHROPIC_AUTH_TOKEN", kKey}}}});
  auto answer = call("models", Json{{"tool", "claude"}, {"apiKey", ""}, {"baseUrl", relay.http("/v1/")}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, (Json{"stored-key-model"}));
  EXPECT_EQ(MockRelay::header(relay.requests_for("/v1/models").at(0), "x-api-key"), kKey);

  // Another address never receives the stored key.
  EXPECT_EQ(call("models", Json{{"tool", "claude"}, {"apiKey", ""}, {"baseUrl", relay.https()}}),
            fail("请输入此地址对应的密钥。"));
  EXPECT_EQ(relay.requests().size(), 1u);

  // An unreadable settings file stops the command even with a typed key.
  std::ofstream(home.path() / "settings.json") << "{not json";
  auto broken = call("models", Json{{"tool", "claude"}, {"apiKey", kKey}, {"baseUrl", relay.http()}});
  EXPECT_FALSE(broken.has_value());
  EXPECT_EQ(relay.requests().size(), 1u);
}

Installation runtime(std::string id, std::string kind, std::optional<std::string> version) {
  return Installation{std::move(id), std::move(kind), std::move(version), std::nullopt};
}

Json listed(const std::string& slug) {
  return Json{{"slug", slug}, {"visibility", "list"}, {"supported_in_api", true}};
}

TEST_F(NetworkCommands, CodexModelsAskForTheSelectedRuntimesVersion) {
  relay.route("/v1/models", Json{{"body_json", {{"models", {listed("gpt-x"), listed("gpt-y"), listed("gpt-x")}}}}});
  const Json args = {{"tool", "codex"}, {"apiKey", kKey}, {"baseUrl", relay.https()}};
  struct Case {
    std::vector<Installation> installations;
    Selection selection;
    Result<std::string> version;  // the client_version asked for, or the answer
  } cases[] = {
      {{}, SelectionAuto{}, fail("未识别到内核版本，请先选择 Codex 版本。")},
      {{runtime("desktop", "desktop", std::nullopt)}, SelectionAuto{}, fail("未识别到内核版本，请先选择 Codex 版本。")},
      {{runtime("desktop", "desktop", "0.50.0"), runtime("cli", "cli", "0.45.0")}, SelectionAuto{}, "0.45.0"},
      {{runtime("desktop", "desktop", "0.50.0")}, SelectionAuto{}, "0.50.0"},
      {{runtime("cli", "cli", "0.45.0")}, SelectionInstalled{"other"}, fail("请选择有效的已安装版本。")},
      {{}, SelectionManual{"cli", "0.46.0-alpha.2", std::nullopt}, "0.46.0-alpha.2"},
      {{}, SelectionManual{"cli", "v0.46", std::nullopt}, fail("请输入有效的 Codex CLI 版本。")},
  };
  std::size_t asked = 0;
  for (Case& c : cases) {
    make_state(c.installations, c.selection);
    auto answer = call("models", args);
    auto requests = relay.requests_for("/v1/models");
    if (!c.version) {
      EXPECT_EQ(answer, fail(c.version.error()));
      EXPECT_EQ(requests.size(), asked) << "no request without a version";
      continue;
    }
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, (Json{"gpt-x", "gpt-y"}));
    ASSERT_EQ(requests.size(), ++asked);
    EXPECT_EQ(requests.back()["query"], "client_version=" + *c.version);
    EXPECT_EQ(requests.back()["listener"], "https");
    EXPECT_EQ(MockRelay::header(requests.back(), "Authorization"), std::string("Bearer ") + kKey);
  }
}

TEST_F(NetworkCommands, CodexModelsReuseTheStoredKeyOnlyForItsAddressAndPassRelayMessages) {
  make_state({runtime("cli", "cli", "0.45.0")}, SelectionAuto{});
  std::ofstream(home.path() / "config.toml")
      << "model_provider = \"custom\"\n\n[model_providers.custom]\nname = \"custom\"\nbase_url = \""
      << relay.http("/v1") << "\"\nexperimental_bearer_token = \"" << kKey << "\"\n";
  relay.route("/v1/models", Json{{"body_json", {{"models", {listed("stored")}}}}});
  auto reused = call("models", Json{{"tool", "codex"}, {"apiKey", ""}, {"baseUrl", relay.http() + "/"}});
  ASSERT_TRUE(reused.has_value()) << reused.error();
  EXPECT_EQ(*reused, (Json{"stored"}));
  EXPECT_EQ(MockRelay::header(relay.requests_for("/v1/models").at(0), "Authorization"), std::string("Bearer ") + kKey);
  EXPECT_EQ(call("models", Json{{"tool", "codex"}, {"apiKey", ""}, {"baseUrl", relay.https()}}),
            fail("请输入此地址对应的密钥。"));
  EXPECT_EQ(relay.requests().size(), 1u);

  struct Case {
    Json route;
    const char* expected;
  } cases[] = {
      {Json{{"status", 401}}, "无法获取模型，请检查密钥及访问权限。"},
      {Json{{"status", 302}, {"headers", {{"Location", relay.https("/v1/models")}}}}, "模型列表获取失败，请稍后重试。"},
      {Json{{"body_json", {{"models", Json::array()}}}}, "没有可用模型，已保留原配置。"},
      {Json{{"body_json", {{"models", {listed("a")}}, {"success", false}}}}, "模型列表获取失败。"},
  };
  for (const Case& c : cases) {
    relay.route("/v1/models", c.route);
    EXPECT_EQ(call("models", Json{{"tool", "codex"}, {"apiKey", kKey}, {"baseUrl", relay.http()}}), fail(c.expected))
        << c.route.dump();
  }
}

}  // namespace
}  // namespace lumivane

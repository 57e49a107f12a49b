// The network commands as the front end reaches them: through the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <filesystem>

#include "core/app_state.h"
#include "core/dispatcher.h"
#include "core/fake_host.h"
#include "common/temp_dir.h"
#include "mock_relay/mock_relay.h"
#include "network/fake_powershell.h"
#include "network/http_client.h"
#include "support/build_settings.h"

namespace lumivane {
namespace {

using testing::MockRelay;

// The same key serves as the typed and the stored one, so the header checks compare against one
// value.
constexpr char kKey[] = "sk-test-0123456789abcdef";

// Runs commands against a real AppState whose files live in a temporary folder, with a fake host
// and a mock relay. Tests set up files and routes first, then use call() and look at both the
// answer and the relay's requests.
class NetworkCommands : public ::testing::Test {
 protected:
  void SetUp() override { make_state({}, SelectionAuto{}); }

  // Can be called again inside a test to swap the installed runtimes. The temporary folder and the
  // relay's recorded requests survive, so request counts keep growing across calls.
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
    // Default and selected path start out equal, so a test that writes settings.json or
    // config.toml in the home folder reaches the command without selecting anything.
    claude.selected_settings_path = claude.default_settings_path;
    CodexState codex;
    codex.data_dir = home.path() / "data";
    codex.default_config_path = home.path() / "config.toml";
    codex.selected_config_path = codex.default_config_path;
    // The old state goes first, so two states never share the same folders and host at one time.
    state.reset();
    state = std::make_unique<AppState>(std::move(codex), std::move(claude), home.path() / "claude-desktop",
                                       std::move(runtime), host, host);
  }

  void write_claude_settings(const Json& settings) {
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // command reads it. Earlier content is replaced.
    std::ofstream(home.path() / "settings.json") << settings.dump(2) << "\n";
  }

  // The environment belongs to the whole process, so a leftover value would change the origins
  // measured by the next test.
  void TearDown() override { unsetenv("LUMIVANE_TEST_RELAY_ORIGINS"); }

  // Turns the callback style of the dispatcher into a plain return value. If the callback has not
  // run once the tasks are idle, the result is the error "no answer" rather than a hang.
  Result<Json> call(const std::string& command, const Json& args) {
    std::mutex mutex;
    std::optional<Result<Json>> answer;
    // A true return means the dispatcher took the command; whether it succeeded is told by the
    // answer. The callback holds references to the locals above, so this function must not return
    // while the command is still running.
    EXPECT_TRUE(dispatch_command(*state, CommandCall{command, args, "main"}, [&](Result<Json> result) {
      std::lock_guard lock(mutex);
      answer = std::move(result);
    }));
    // Waiting comes before the lock: a callback that needs the mutex could never finish if it were
    // held here.
    state->tasks.wait_idle();
    std::lock_guard lock(mutex);
    return answer.value_or(fail("no answer"));
  }

  MockRelay relay;
  testing::TempDir home;
  testing::FakeHost host;
  // Declared last and therefore destroyed first, while the host and the folder it works with still
  // exist.
  std::unique_ptr<AppState> state;
};

TEST_F(NetworkCommands, MeasureApiAddressesAnswersEveryOriginSorted) {
  relay.route("/api/status", Json{{"headers", {{"Content-Type", "application/json"}}}, {"body", "{}"}});
  // A comma-separated list replaces the built-in origins. The last entry points at a port where no
  // server is expected, to get one origin that cannot be measured.
  const std::string list = relay.https2() + "," + relay.https() + ",https://127.0.0.1:1";
  setenv("LUMIVANE_TEST_RELAY_ORIGINS", list.c_str(), 1);
  auto answer = call("measure_api_addresses", Json::object());
  ASSERT_TRUE(answer.has_value()) << answer.error();
  std::vector<std::string> keys;
  // Json keeps insertion order, as the exact quota dumps further down show, so sorted keys are the
  // command's own doing and not a side effect of the container.
  for (const auto& [key, value] : answer->items()) keys.push_back(key);
  std::vector<std::string> sorted = {relay.https2(), relay.https(), "https://127.0.0.1:1"};
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(keys, sorted);
  // An origin that fails stays in the answer with null, and it does not turn the whole command
  // into an error.
  EXPECT_TRUE(answer->at("https://127.0.0.1:1").is_null());
  EXPECT_TRUE(answer->at(relay.https()).is_number_integer());
  EXPECT_TRUE(answer->at(relay.https2()).is_number_integer());
}

TEST_F(NetworkCommands, MeasureApiAddressesInATestBuildNeverLeavesLoopback) {
  auto answer = call("measure_api_addresses", Json::object());
  ASSERT_TRUE(answer.has_value());
  // With no override set, the three built-in origins are still listed, each as null because none
  // was contacted.
  EXPECT_EQ(answer->size(), 3u);
  for (const char* origin : {LUMIVANE_RELAY_ORIGIN_1, LUMIVANE_RELAY_ORIGIN_2, LUMIVANE_RELAY_ORIGIN_3}) {
    EXPECT_TRUE(answer->at(origin).is_null()) << origin;
  }
}

TEST_F(NetworkCommands, ClaudeModelsWithATypedKey) {
  relay.route("/v1/models", Json{{"body_json", {{"data", {{{"id", "claude-x"}}, {{"id", "claude-y"}}}}}}});
  // The base already ends in /v1 and the request still goes to /v1/models, so the version segment
  // is not doubled.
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

  // Replaces the working route on the same path; only the status differs from the first call.
  relay.route("/v1/models", Json{{"status", 401}});
  EXPECT_EQ(call("models", Json{{"tool", "claude"}, {"apiKey", kKey}, {"baseUrl", relay.http()}}),
            fail("无法获取模型，请检查密钥及访问权限。"));
}

TEST_F(NetworkCommands, ClaudeModelsReuseTheStoredKeyOnlyForItsAddress) {
  relay.route("/v1/models", Json{{"body_json", {{"data", {{{"id", "stored-key-model"}}}}}}});
  write_claude_settings(Json{{"env", {{"ANTHROPIC_BASE_URL", relay.http()}, {"ANTHROPIC_AUTH_TOKEN", kKey}}}});
  // The stored address has no path and the typed one ends in /v1/, yet they count as the same
  // address. An empty apiKey is what asks for the stored key.
  auto answer = call("models", Json{{"tool", "claude"}, {"apiKey", ""}, {"baseUrl", relay.http("/v1/")}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // Braces around a single string build a one-element array in this JSON library, not a plain
  // string.
  EXPECT_EQ(*answer, (Json{"stored-key-model"}));
  EXPECT_EQ(MockRelay::header(relay.requests_for("/v1/models").at(0), "x-api-key"), kKey);

  // Another address never receives the stored key.
  EXPECT_EQ(call("models", Json{{"tool", "claude"}, {"apiKey", ""}, {"baseUrl", relay.https()}}),
            fail("请输入此地址对应的密钥。"));
  // Still the one request from the first call, so the refusal came before anything was sent.
  EXPECT_EQ(relay.requests().size(), 1u);

  // An unreadable settings file stops the command even with a typed key.
  std::ofstream(home.path() / "settings.json") << "{not json";
  auto broken = call("models", Json{{"tool", "claude"}, {"apiKey", kKey}, {"baseUrl", relay.http()}});
  EXPECT_FALSE(broken.has_value());
  EXPECT_EQ(relay.requests().size(), 1u);
}

// Leaves the last field of Installation empty. A missing version stands for a runtime that was
// found but whose version is unknown.
Installation runtime(std::string id, std::string kind, std::optional<std::string> version) {
  return Installation{std::move(id), std::move(kind), std::move(version), std::nullopt};
}

Json listed(const std::string& slug) {
  return Json{{"slug", slug}, {"visibility", "list"}, {"supported_in_api", true}};
}

TEST_F(NetworkCommands, CodexModelsAskForTheSelectedRuntimesVersion) {
  // The repeated gpt-x must appear once in the answer, at its first position.
  relay.route("/v1/models", Json{{"body_json", {{"models", {listed("gpt-x"), listed("gpt-y"), listed("gpt-x")}}}}});
  const Json args = {{"tool", "codex"}, {"apiKey", kKey}, {"baseUrl", relay.https()}};
  // In automatic selection the cli runtime wins over desktop, even when it comes second and is
  // older: 0.50.0 and 0.45.0 give 0.45.0. Desktop is used when it is alone. A manual selection
  // brings its own version and needs no installation.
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
  // Counts the requests expected so far, since the relay keeps them across cases. Three of the
  // seven cases send one, so it ends at 3.
  std::size_t asked = 0;
  for (Case& c : cases) {
    make_state(c.installations, c.selection);
    auto answer = call("models", args);
    auto requests = relay.requests_for("/v1/models");
    if (!c.version) {
      // The expected error is rewrapped because the case holds a version result while the command
      // answers with JSON.
      EXPECT_EQ(answer, fail(c.version.error()));
      EXPECT_EQ(requests.size(), asked) << "no request without a version";
      continue;
    }
    ASSERT_TRUE(answer.has_value()) << answer.error();
    // The command answers bare ids, not the relay's whole document.
    EXPECT_EQ(*answer, (Json{"gpt-x", "gpt-y"}));
    ASSERT_EQ(requests.size(), ++asked);
    EXPECT_EQ(requests.back()["query"], "client_version=" + *c.version);
    EXPECT_EQ(requests.back()["listener"], "https");
    EXPECT_EQ(MockRelay::header(requests.back(), "Authorization"), std::string("Bearer ") + kKey);
  }
}

TEST_F(NetworkCommands, CodexModelsReuseTheStoredKeyOnlyForItsAddressAndPassRelayMessages) {
  // A runtime with a known version is needed here; without one the command would stop at the
  // version message and never look at the stored key.
  make_state({runtime("cli", "cli", "0.45.0")}, SelectionAuto{});
  std::ofstream(home.path() / "config.toml")
      << "model_provider = \"custom\"\n\n[model_providers.custom]\nname = \"custom\"\nbase_url = \""
      << relay.http("/v1") << "\"\nexperimental_bearer_token = \"" << kKey << "\"\n";
  relay.route("/v1/models", Json{{"body_json", {{"models", {listed("stored")}}}}});
  // The saved address ends in /v1 and the typed one in a bare slash. They match after normalising,
  // so the stored token is sent.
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
  // These calls type the key, so each failure comes from the relay's reply. The messages are
  // written out in full to pin what the user reads.
  for (const Case& c : cases) {
    relay.route("/v1/models", c.route);
    EXPECT_EQ(call("models", Json{{"tool", "codex"}, {"apiKey", kKey}, {"baseUrl", relay.http()}}), fail(c.expected))
        << c.route.dump();
  }
}


// --- quota ---

class QuotaCommand : public NetworkCommands {
 protected:
  void SetUp() override {
    NetworkCommands::SetUp();
    // The base SetUp runs first. The usage address points at the relay's https listener so that
    // official requests stay local and can be inspected.
    setenv("LUMIVANE_TEST_OFFICIAL_USAGE_URL", relay.https("/backend-api/wham/usage").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("LUMIVANE_TEST_OFFICIAL_USAGE_URL");
    NetworkCommands::TearDown();
  }

  // Writes a complete configuration with the given address and the test key, replacing whatever
  // config.toml held before.
  void write_codex_relay(const std::string& base_url) {
    std::ofstream(home.path() / "config.toml")
        << "model_provider = \"custom\"\n\n[model_providers.custom]\nname = \"custom\"\nbase_url = \"" << base_url
        << "\"\nexperimental_bearer_token = \"" << kKey << "\"\n";
  }
  void write_auth(const std::string& bytes, const std::filesystem::path& folder = {}) {
    // Binary mode keeps the bytes exactly as given. Without a folder the file lands beside the
    // default config.toml.
    std::ofstream(( folder.empty() ? home.path() : folder) / "auth.json", std::ios::binary) << bytes;
  }
  Result<Json> quota(const char* tool, const char* channel) {
    return call("quota", Json{{"tool", tool}, {"channel", channel}});
  }
};

// The first window has every field; the second lacks reset_at and has a length that is not a whole
// number of hours. plan_type is an object to show that it is passed on as it came.
const Json kUsage = Json::parse(R"({
  "plan_type": {"name": "plus", "seats": 1},
  "rate_limit": {
    "primary_window": {"used_percent": 57.5, "limit_window_seconds": 18000, "reset_at": 1760000000},
    "secondary_window": {"used_percent": 12, "limit_window_seconds": 1000}
  }
})");

TEST_F(QuotaCommand, OfficialUsageWithTheSignInsToken) {
  std::ofstream(home.path() / "config.toml") << "model = \"gpt-5\"\n";
  write_auth(R"({"tokens": {"access_token": "tok-1", "account_id": "acct 1"}})");
  relay.route("/backend-api/wham/usage", Json{{"body_json", kUsage}});
  auto answer = quota("codex", "official");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // Comparing the dump pins field order and number format too. 100 - 57.5 leaves 42.5, shown as
  // 42%; 18000 s / 3600 is 5 hours, and 1000 s / 3600 is 0.2777777777777778. The missing reset
  // time becomes null, and 100 - 12 is written as 88.0.
  EXPECT_EQ(answer->dump(),
            R"({"channel":"official","rows":[)"
            R"({"label":"5 小时额度","value":"剩余 42%","remaining":42.5,"resetAt":1760000000},)"
            R"({"label":"0.2777777777777778 小时额度","value":"剩余 88%","remaining":88.0,"resetAt":null}],)"
            R"("planType":{"name":"plus","seats":1}})");
  auto requests = relay.requests_for("/backend-api/wham/usage");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["listener"], "https");
  EXPECT_EQ(MockRelay::header(requests[0], "Authorization"), "Bearer tok-1");
  // The space in the account id is legal in a header value and is sent unchanged.
  EXPECT_EQ(MockRelay::header(requests[0], "ChatGPT-Account-Id"), "acct 1");

  // A selected profile file reads the auth.json of its own folder.
  const auto team = home.path() / "team";
  std::filesystem::create_directories(team);
  std::ofstream(team / "team.config.toml") << "model = \"gpt-5\"\n";
  write_auth(R"({"tokens": {"access_token": "tok-team"}})", team);
  {
    // The inner block releases the lock before the next quota call, which has to read the same
    // state.
    auto codex = lock_state(state->codex);
    ASSERT_TRUE(codex.has_value());
    (*codex)->selected_config_path = team / "team.config.toml";
  }
  ASSERT_TRUE(quota("codex", "official").has_value());
  requests = relay.requests_for("/backend-api/wham/usage");
  // The first request is still recorded, so the new one is at index 1. This sign-in has no
  // account_id, and the header is then left out rather than sent empty.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(MockRelay::header(requests[1], "Authorization"), "Bearer tok-team");
  EXPECT_FALSE(MockRelay::has_header(requests[1], "ChatGPT-Account-Id"));
}

TEST_F(QuotaCommand, OfficialFailures) {
  std::ofstream(home.path() / "config.toml") << "model = \"gpt-5\"\n";
  const std::string good_auth = R"({"tokens": {"access_token": "tok"}})";
  // "sent" separates failures found in the local sign-in file from those in the relay's reply;
  // only the latter may cost a request.
  struct Case {
    const char* what;
    std::optional<std::string> auth;  // none: no auth.json
    Json route;
    const char* expected;
    bool sent;
  };
  // Both windows are present but unusable: one has its percentage as a string, the other is a
  // number instead of an object.
  const Json windowless = {{"rate_limit", {{"primary_window", {{"used_percent", "5"}}}, {"secondary_window", 3}}}};
  // An oversized sign-in file reads like a missing one: 2,100,000 characters exceed 2 MB in either
  // decimal or binary counting. A line break or a non-ASCII character cannot go into a header, so
  // those two cases fail before sending. A 401 has its own message, while 403, 302 and 503 share
  // one.
  const Case cases[] = {
      {"no auth.json", std::nullopt, Json{{"body_json", kUsage}}, "未找到官方登录信息，请先在 Codex 登录；系统钥匙串登录暂不支持读取。", false},
      {"auth.json over 2 MB", "{\"tokens\":{\"access_token\":\"" + std::string(2'100'000, 'a') + "\"}}",
       Json{{"body_json", kUsage}}, "未找到官方登录信息，请先在 Codex 登录；系统钥匙串登录暂不支持读取。", false},
      {"not JSON", "{tokens", Json{{"body_json", kUsage}}, "无法读取官方登录信息，请重新登录。", false},
      {"no token", R"({"tokens": {"access_token": 7}})", Json{{"body_json", kUsage}}, "请先在 Codex 登录官方账号。", false},
      {"token with a line break", R"({"tokens": {"access_token": "tok\r\nX-Evil: 1"}})", Json{{"body_json", kUsage}},
       "额度查询失败，请稍后刷新。", false},
      {"account id not ASCII", R"({"tokens": {"access_token": "tok", "account_id": "acct\u00e9"}})",
       Json{{"body_json", kUsage}}, "额度查询失败，请稍后刷新。", false},
      {"401", good_auth, Json{{"status", 401}}, "登录或密钥已失效，请重新登录或配置。", true},
      {"403", good_auth, Json{{"status", 403}}, "暂时无法获取额度，请稍后刷新。", true},
      {"redirect", good_auth, Json{{"status", 302}, {"headers", {{"Location", relay.https("/x")}}}},
       "暂时无法获取额度，请稍后刷新。", true},
      {"503", good_auth, Json{{"status", 503}}, "暂时无法获取额度，请稍后刷新。", true},
      {"300 KB", good_auth, Json{{"body", std::string(300 * 1024, ' ')}}, "响应内容过大。", true},
      {"no numeric window", good_auth, Json{{"body_json", windowless}}, "官方暂未返回额度信息。", true},
  };
  std::size_t sent = 0;
  for (const Case& c : cases) {
    // Removes the previous case's file, so a case without auth really runs without one.
    std::filesystem::remove(home.path() / "auth.json");
    if (c.auth) write_auth(*c.auth);
    relay.route("/backend-api/wham/usage", c.route);
    EXPECT_EQ(quota("codex", "official"), fail(c.expected)) << c.what;
    if (c.sent) ++sent;
    // The count is cumulative: a case that must not send leaves it where the previous case put it.
    EXPECT_EQ(relay.requests_for("/backend-api/wham/usage").size(), sent) << c.what;
  }

  // A refused connection.
  write_auth(good_auth);
  // Takes effect without rebuilding the state, because the address is read from the environment on
  // each call.
  setenv("LUMIVANE_TEST_OFFICIAL_USAGE_URL", "https://127.0.0.1:1/backend-api/wham/usage", 1);
  EXPECT_EQ(quota("codex", "official"), fail("额度查询失败，请稍后刷新。"));
  // The selected configuration is read first, whatever the channel.
  std::ofstream(home.path() / "config.toml") << "model = \n";
  // The usage address is still the refused one, so getting the TOML message instead shows that the
  // configuration was parsed before any connection.
  EXPECT_EQ(quota("codex", "official"), fail("配置不是有效的 TOML，未修改任何配置。"));
}

// Amounts are divided by quota_per_unit: 1234567 / 500000 is shown as $2.47. The windows cover a
// percentage above 100, an unlimited window, and a negative remainder. The last subscription has
// no id, name or expiry.
const Json kSnapshot = Json::parse(R"({
  "success": true,
  "data": {
    "object": "quota_snapshot",
    "unit": {"display_type": "USD", "quota_per_unit": 500000},
    "wallet": {"remaining": 1234567},
    "token": {"unlimited": false, "remaining": 250000.0},
    "subscriptions": [
      {"id": 7, "name": "Pro", "expires_at": "2026-01-01T00:00:00Z", "windows": [
        {"window_duration_seconds": 18000, "name": "ignored", "remaining": 1250000, "total": 2500000,
         "used_percent": 150, "resets_at": 1760000000, "reset_pending": false},
        {"window_duration_seconds": 18000.0, "name": "日额度", "unlimited": true},
        {"window_duration_seconds": 604800, "remaining": -750000, "total": 5000000, "used_percent": 20}
      ]},
      {"windows": []}
    ]
  }
})");

TEST_F(QuotaCommand, RelayQuotaForBothToolsOverPlainHttp) {
  // The quota path replaces a trailing /v1 but keeps the prefix: /proxy/v1 leads to
  // /proxy/api/usage/quota. The Claude base /proxy below leads to the same place.
  write_codex_relay(relay.http("/proxy/v1"));
  relay.route("/proxy/api/usage/quota", Json{{"body_json", kSnapshot}});
  // The 18000 s window is labelled as 5 hours despite its own name, while the one given as 18000.0
  // keeps its name. A used_percent of 150 is held at 0.0 remaining instead of going to -50, and 20
  // gives 80.0. -750000 / 500000 stays negative as $-1.50. Missing subscription fields become null
  // and an empty window list stays an empty group.
  const std::string expected =
      R"({"channel":"api","rows":[{"label":"余额","value":"$2.47"},{"label":"密钥余额","value":"$0.50"}],)"
      R"("groups":[{"id":7,"title":"Pro","expiresAt":"2026-01-01T00:00:00Z","rows":[)"
      R"({"label":"5 小时额度","value":"$2.50 / $5.00","remaining":0.0,"resetAt":1760000000,"resetPending":false},)"
      R"({"label":"日额度","value":"不限额","remaining":null,"resetAt":null,"resetPending":null},)"
      R"({"label":"每周额度","value":"$-1.50 / $10.00","remaining":80.0,"resetAt":null,"resetPending":null}]},)"
      R"({"id":null,"title":null,"expiresAt":null,"rows":[]}]})";
  auto codex = quota("codex", "api");
  ASSERT_TRUE(codex.has_value()) << codex.error();
  EXPECT_EQ(codex->dump(), expected);
  auto requests = relay.requests_for("/proxy/api/usage/quota");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["listener"], "http");
  EXPECT_EQ(MockRelay::header(requests[0], "Authorization"), std::string("Bearer ") + kKey);

  write_claude_settings(Json{{"env", {{"ANTHROPIC_BASE_URL", relay.http("/proxy")}, {"ANTHROPIC_AUTH_TOKEN", kKey}}}});
  auto claude = quota("claude", "api");
  ASSERT_TRUE(claude.has_value()) << claude.error();
  EXPECT_EQ(claude->dump(), expected);
  // One more request than after the Codex call; the same snapshot must give both tools an
  // identical answer.
  EXPECT_EQ(relay.requests_for("/proxy/api/usage/quota").size(), 2u);
}

TEST_F(QuotaCommand, RelayAnswersOfEveryShape) {
  write_codex_relay(relay.http());
  // Returns a copy of the snapshot with one place changed, so each case differs from a valid
  // answer in a single point.
  auto with = [](const char* pointer, Json value) {
    Json snapshot = kSnapshot;
    // A discarded value is the signal to delete the member. Null cannot play that part, because a
    // member that is present but null is a case of its own.
    if (value.is_discarded()) {
      Json::json_pointer path(pointer);
      // Erasing works on the parent object by key, so the pointer is split into its parent and its
      // last part.
      snapshot[path.parent_pointer()].erase(path.back());
    } else {
      snapshot[Json::json_pointer(pointer)] = std::move(value);
    }
    return snapshot;
  };
  const Json gone = Json(Json::value_t::discarded);
  struct Case {
    Json snapshot;
    std::string expected;  // the message, or the first row's value
  };
  // An amount missing or of the wrong type fails the whole answer, and a window that is just 5
  // fails on its remaining amount. A unit that cannot be used, including a divisor of 0, falls
  // back to the raw count. With CNY, 1234567 / 500000 * 7.3 is about 18.02.
  const Case cases[] = {
      {with("/success", "true"), "站内额度响应无效。"},
      {with("/data/object", "quota"), "站内额度响应无效。"},
      {Json::array(), "站内额度响应无效。"},
      {with("/data/wallet/remaining", "1"), "余额响应无效。"},
      {with("/data/token", Json{{"unlimited", "yes"}}), "Key 额度响应无效。"},
      {with("/data/subscriptions", nullptr), "套餐响应无效。"},
      {with("/data/subscriptions", gone), "套餐响应无效。"},
      {with("/data/subscriptions/0/windows", Json::object()), "套餐窗口响应无效。"},
      {with("/data/subscriptions/1", "plan"), "套餐窗口响应无效。"},
      {with("/data/subscriptions/0/windows/2/total", gone), "套餐总额度无效。"},
      {with("/data/subscriptions/0/windows/0/remaining", nullptr), "套餐剩余额度无效。"},
      {with("/data/subscriptions/0/windows/1", 5), "套餐剩余额度无效。"},
      // Answers that still show: an odd unit, a key without limit.
      {with("/data/unit", "USD"), "1234567 额度单位"},
      {with("/data/unit/quota_per_unit", 0), "1234567 额度单位"},
      {with("/data/unit", Json{{"display_type", "CNY"}, {"quota_per_unit", 500000}, {"usd_exchange_rate", 7.3}}),
       "\u00A518.02"},
  };
  for (const Case& c : cases) {
    relay.route("/api/usage/quota", Json{{"body_json", c.snapshot}});
    auto answer = quota("codex", "api");
    // The Chinese full stop tells the two kinds of expectation apart: error messages end with it,
    // row values do not. A new case has to keep to this.
    if (c.expected.ends_with("。")) {
      EXPECT_EQ(answer, fail(c.expected)) << c.snapshot.dump();
    } else {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ((*answer)["rows"][0]["value"], c.expected);
    }
  }
  relay.route("/api/usage/quota", Json{{"body_json", with("/data/token", Json{{"unlimited", true}})}});
  auto unlimited = quota("codex", "api");
  ASSERT_TRUE(unlimited.has_value()) << unlimited.error();
  // Row 0 is the wallet and row 1 the key. An unlimited key needs no remaining amount in the
  // snapshot.
  EXPECT_EQ((*unlimited)["rows"][1], (Json{{"label", "密钥余额"}, {"value", "不限"}}));

  relay.route("/api/usage/quota", Json{{"status", 401}});
  EXPECT_EQ(quota("codex", "api"), fail("登录或密钥已失效，请重新登录或配置。"));
  relay.route("/api/usage/quota", Json{{"status", 500}});
  EXPECT_EQ(quota("codex", "api"), fail("暂时无法获取额度，请稍后刷新。"));
}

TEST_F(QuotaCommand, SourcesThatCannotBeAsked) {
  // Both tools get a usable relay first, so the refusals that follow can only come from the
  // channel name.
  write_codex_relay(relay.http());
  write_claude_settings(Json{{"env", {{"ANTHROPIC_BASE_URL", relay.http()}, {"ANTHROPIC_AUTH_TOKEN", kKey}}}});
  for (const char* tool : {"codex", "claude"}) {
    // Channel names are case-sensitive: "API" is unknown where "api" works.
    EXPECT_EQ(quota(tool, "API"), fail("未知额度来源。")) << tool;
  }
  // "official" is a valid channel for codex, as the tests above show, but not for claude.
  EXPECT_EQ(quota("claude", "official"), fail("未知额度来源。"));
  // Valid files without a relay address or key: here the channel is right and the source is what
  // is missing.
  std::ofstream(home.path() / "config.toml") << "model = \"gpt-5\"\n";
  write_claude_settings(Json{{"env", Json::object()}});
  EXPECT_EQ(quota("codex", "api"), fail("请先完成 API 配置。"));
  EXPECT_EQ(quota("claude", "api"), fail("请先完成 API 配置。"));
  EXPECT_TRUE(relay.requests().empty());
}

// --- windows_diagnostics ---

TEST_F(NetworkCommands, DiagnosticsAttachTheSelectedAndTheDefaultConfigurationMasked) {
  testing::FakePowerShell powershell;
  // The fake prints a minimal report, to which the command adds its "configurations" list.
  powershell.behave(testing::FakePowerShell::Mode::print,
                    R"({"schemaVersion":1,"hasDotEnvProxy":false,"checks":[]})");
  // The command finds PowerShell through SystemRoot, so this makes it start the fake. HOME decides
  // where the default .codex folder is looked for while CODEX_HOME is unset.
  setenv("SystemRoot", powershell.system_root().c_str(), 1);
  setenv("HOME", home.path().c_str(), 1);
  const auto codex_home = home.path() / ".codex";
  std::filesystem::create_directories(codex_home);
  std::ofstream(codex_home / "config.toml") << "model = \"gpt-5\"\n[model_providers.custom]\nexperimental_bearer_token = \""
                                            << kKey << "\"\n";
  std::ofstream(codex_home / "team.config.toml") << "model = \"team\"\n";
  // Changes the selection and, in step with it, the arguments the fake expects. The address typed
  // without a path must arrive with /v1 added. The lambda returns nothing because ASSERT_TRUE
  // needs a void function, and its end releases the lock before the command runs.
  auto select = [&](const std::filesystem::path& path) {
    auto codex = lock_state(state->codex);
    ASSERT_TRUE(codex.has_value());
    (*codex)->selected_config_path = path;
    powershell.expect("https://relay.example/v1", path.string());
  };
  auto sources = [&](const Result<Json>& report) {
    std::vector<std::string> out;
    // A failed report yields its error text as the only entry, so a failing comparison shows the
    // reason.
    if (!report) return std::vector<std::string>{report.error()};
    for (const Json& entry : (*report)["configurations"]) out.push_back(entry["source"]);
    return out;
  };
  const std::string selected = "Lumivane 当前选择的已保存配置";
  const std::string fallback = "当前进程 CODEX_HOME 下的默认配置（可能与所选配置相同）";
  const Json args = {{"baseUrl", "https://relay.example"}};

  // The selected file is also the default one, so it is attached once and not twice.
  select(codex_home / "config.toml");
  unsetenv("CODEX_HOME");
  auto report = call("windows_diagnostics", args);
  EXPECT_EQ(sources(report), std::vector<std::string>{selected});
  ASSERT_TRUE(report.has_value());
  const std::string content = (*report)["configurations"][0]["content"];
  // The key must be absent from the text and the mask present; checking only the first would also
  // pass on empty content.
  EXPECT_EQ(content.find(kKey), std::string::npos);
  EXPECT_NE(content.find("（已隐藏）"), std::string::npos);
  // An empty CODEX_HOME counts as unset.
  setenv("CODEX_HOME", "", 1);
  EXPECT_EQ(sources(call("windows_diagnostics", args)), std::vector<std::string>{selected});

  // Now the two paths differ, so the default configuration follows the selected one.
  select(codex_home / "team.config.toml");
  report = call("windows_diagnostics", args);
  EXPECT_EQ(sources(report), (std::vector<std::string>{selected, fallback}));
  ASSERT_TRUE(report.has_value());
  // A file without a key is attached exactly as written, its final newline included.
  EXPECT_EQ((*report)["configurations"][0]["content"], "model = \"team\"\n");

  // This folder does not exist. The default entry still appears, with a notice in place of its
  // content, and the report as a whole succeeds.
  setenv("CODEX_HOME", (home.path() / "elsewhere").c_str(), 1);
  report = call("windows_diagnostics", args);
  ASSERT_EQ(sources(report), (std::vector<std::string>{selected, fallback}));
  EXPECT_EQ((*report)["configurations"][1]["content"], "配置无法读取或解析，未附加原文。");
  // Checked once at the end because the fake served every run above: each had the expected
  // arguments and left no files behind.
  EXPECT_EQ(powershell.mismatches(), "");
  EXPECT_TRUE(powershell.leftovers().empty());

  unsetenv("SystemRoot");
  // Without SystemRoot the script host cannot be located, so the command fails with its own
  // message.
  EXPECT_EQ(call("windows_diagnostics", args), fail("无法定位 Windows 系统目录。"));
}

}  // namespace
}  // namespace lumivane

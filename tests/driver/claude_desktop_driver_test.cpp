// The Claude desktop commands through the headless driver: configure and
// status in the app's data folders, a desktop link applied only once the
// user confirms it, detection, and the installer pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "claude/desktop_paths.h"
#include "common/driver_session.h"
#include "common/fake_browser.h"
#include "mock_relay/mock_relay.h"
#include "support/build_settings.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::cmd;
using testing::DriverHome;
using testing::read_bytes;
using testing::run_driver;

// Runs the driver in a temporary home whose environment points at data folders or a fake browser
// inside it, then checks the numbered answers together with what was left on disk. Commands take
// ids from 1 in order, while lines that script a link or a dialog answer take none. Where a
// command may reach a relay, the mock one records its requests, so a test can show that nothing
// was sent as well as what was. The key is distinctive enough to be searched for in files and
// messages.
constexpr char kKey[] = "sk-desktop-0123456789abcdef";

// Passing an empty key leaves the choice of key to the driver, which can then reuse the one stored
// in the profile.
Json connection(const std::string& base_url, const std::string& key = kKey) {
  return Json{{"baseUrl", base_url}, {"apiKey", key}, {"model", "claude-sonnet-4-6"}};
}

// The values are joined in unescaped, so an argument holding an ampersand would split into further
// parameters. Colons, slashes and the brackets of a model name such as claude-sonnet-4-6[1m] reach
// the driver as they are.
std::string desktop_link(const std::string& base_url, const std::string& model) {
  return "lumivane://configure/claude-desktop?preset=claude-desktop-v1&base_url=" + base_url + "&model=" + model +
         "&api_key=" + kKey;
}

TEST(ClaudeDesktopDriver, ConfigureThenStatusInTheAppsDataFolders) {
  DriverHome home;
  const fs::path local = home.root / "local";
  const std::vector<std::string> env = {"LOCALAPPDATA=" + local.string()};
  // All five commands share one session and one data folder. The first status sees an empty
  // folder, and the second configure builds on the profile that the first one wrote.
  auto run = run_driver(home.root, home.home,
                        {cmd("claude_desktop_status"),
                         cmd("configure_claude_desktop",
                             {{"connection", connection("https://relay.example/v1")},
                              {"options", {{"modelDiscovery", false}, {"context1m", false}, {"models", {"claude-opus-4-1"}}}}}),
                         cmd("claude_desktop_status"),
                         cmd("configure_claude_desktop", {{"connection", connection("https://relay.example", "")}}),
                         cmd("claude_desktop_installation")},
                        env);
  ASSERT_TRUE(run.answers[1]["ok"]) << run.answers[1];
  EXPECT_FALSE(run.answers[1]["value"]["configured"]);
  ASSERT_TRUE(run.answers[2]["ok"]) << run.answers[2];
  const Json& status = run.answers[2]["value"];
  // configure answers with the resulting status, so asking for it straight afterwards must give an
  // equal value.
  EXPECT_EQ(status, run.answers[3]["value"]);
  EXPECT_TRUE(status["configured"]);
  EXPECT_EQ(status["profilePath"], (local / "Claude-3p/configLibrary" / (std::string(kLibraryEntryId) + ".json")).string());
  // The connection's own model is added to the models listed in the options, which name only
  // claude-opus-4-1.
  EXPECT_EQ(status["models"], Json({"claude-opus-4-1", "claude-sonnet-4-6"}));
  EXPECT_EQ(status["baseUrl"], "https://relay.example");
  EXPECT_EQ(status["apiKey"], kKey);
  EXPECT_FALSE(status["modelDiscovery"]);
  // The stored key is reused; options default again.
  ASSERT_TRUE(run.answers[4]["ok"]) << run.answers[4];
  EXPECT_EQ(run.answers[4]["value"]["apiKey"], kKey);
  // Leaving the options out does not keep the earlier ones: claude-opus-4-1 is gone and only the
  // connection's model remains.
  EXPECT_EQ(run.answers[4]["value"]["models"], Json({"claude-sonnet-4-6"}));
  EXPECT_TRUE(run.answers[4]["value"]["context1m"]);
  EXPECT_EQ(read_bytes(local / "Claude/claude_desktop_config.json"), "{\n  \"deploymentMode\": \"3p\"\n}\n");
  // One record per change, in the program's own data folder.
  const fs::path records = local / "Lumivane/claude-desktop/backups";
  // The distance between the begin and end iterators is the number of entries. Two configure
  // commands succeeded, and the status and installation queries add no record.
  EXPECT_EQ(std::distance(fs::directory_iterator(records), fs::directory_iterator()), 2);

  // The whole answer is compared as text, so an added, missing or renamed field fails here as well
  // as a changed value.
  EXPECT_EQ(run.answers[5]["value"].dump(), R"({"installed":false,"platform":"linux","runtimeMissing":false})");
}

// The profile takes the key: readable by others before, owner-only after.
// The app's other files hold no key and keep their mode.
TEST(ClaudeDesktopDriver, TheProfileGivenTheKeyEndsOwnerOnly) {
  DriverHome home;
  const fs::path local = home.root / "local";
  const fs::path profile = local / "Claude-3p/configLibrary" / (std::string(kLibraryEntryId) + ".json");
  const fs::path main_config = local / "Claude/claude_desktop_config.json";
  for (const fs::path& file : {profile, main_config}) {
    fs::create_directories(file.parent_path());
    testing::write_bytes(file, "{}");
    // The mode of a new file depends on the umask of the test process, so it is set outright to
    // make the starting point certain.
    fs::permissions(file, fs::perms(0644));
  }
  auto run = run_driver(home.root, home.home,
                        {cmd("configure_claude_desktop", {{"connection", connection("https://relay.example")}})},
                        {"LOCALAPPDATA=" + local.string()});
  ASSERT_TRUE(run.answers[1]["ok"]) << run.answers[1];
  EXPECT_NE(read_bytes(profile).find(kKey), std::string::npos);
  EXPECT_EQ(fs::status(profile).permissions(), fs::perms(0600));
  // Checking that the key is absent here is what justifies the unchanged mode on the next line:
  // this file stays readable because it holds nothing secret.
  EXPECT_EQ(read_bytes(main_config).find(kKey), std::string::npos);
  EXPECT_EQ(fs::status(main_config).permissions(), fs::perms(0644));
}

TEST(ClaudeDesktopDriver, WithoutLocalAppDataTheXdgConfigurationFolderHoldsTheApp) {
  DriverHome home;
  const fs::path config = home.root / "config";
  fs::create_directories(config / "Claude");
  auto run = run_driver(home.root, home.home,
                        {cmd("configure_claude_desktop", {{"connection", connection("https://relay.example")}}),
                         cmd("configure_claude_desktop", {{"connection", connection("https://relay.example")},
                                                          {"options", {{"modelDiscovery", true}}}})},
                        {"XDG_CONFIG_HOME=" + config.string()});
  ASSERT_TRUE(run.answers[1]["ok"]) << run.answers[1];
  EXPECT_TRUE(fs::exists(config / "Claude/claude_desktop_config.json"));
  EXPECT_TRUE(fs::exists(config / "Claude-3p/configLibrary/_meta.json"));
  // Options may be left out altogether, as in the first command, but an object that is given must
  // be complete. Here modelDiscovery alone is refused because context1m is missing.
  EXPECT_EQ(run.answers[2]["error"],
            "invalid args `options` for command `configure_claude_desktop`: missing field `context1m`");
}

TEST(ClaudeDesktopDriver, ALinkIsAppliedOnlyAfterTheUserConfirmsIt) {
  testing::MockRelay relay;
  // The list mixes in gpt-5 so that the result can show that names other than Claude ones are
  // filtered out.
  relay.route("/v1/models", Json{{"body_json", {{"data", {{{"id", "claude-opus-4-1"}}, {{"id", "gpt-5"}},
                                                          {{"id", "claude-haiku-4-5"}}}}}}});
  DriverHome home;
  const fs::path local = home.root / "local";
  const fs::path profile = local / "Claude-3p/configLibrary" / (std::string(kLibraryEntryId) + ".json");
  // Ids by command: 1 is the other page's call, 2 and 3 follow the declined link, 4 and 5 the
  // confirmed one, and 6 asks once more. Each dialog answer is scripted before the command that
  // takes up the link, because that command is what opens the question.
  auto run = run_driver(home.root, home.home,
                        {{{"deepLink", desktop_link(relay.http("/v1"), "claude-sonnet-4-6")}},
                         // Another page's call leaves it alone.
                         cmd("incoming", {{"tool", "claude"}, {"keepOfficialLogin", false}}),
                         {{"dialogAnswers", {false}}},
                         cmd("incoming_claude_desktop"),
                         cmd("incoming_tool"),
                         {{"deepLink", desktop_link(relay.http(), "claude-sonnet-4-6[1m]")}},
                         {{"dialogAnswers", {true}}},
                         cmd("incoming_claude_desktop"),
                         cmd("incoming_tool"),
                         cmd("incoming_claude_desktop")},
                        {"LOCALAPPDATA=" + local.string()});

  EXPECT_TRUE(run.answers[1]["value"].is_null());
  // Declined: nothing asked of the relay, nothing written, the link gone.
  EXPECT_TRUE(run.answers[2]["ok"]);
  EXPECT_TRUE(run.answers[2]["value"].is_null());
  EXPECT_TRUE(run.answers[3]["value"].is_null());
  // Six commands ran but only two dialogs opened, one for each link. The calls that found no
  // waiting link asked nothing.
  EXPECT_EQ(run.dialogs.size(), 2u) << run.answers[4].dump();
  EXPECT_EQ(run.dialogs[0]["title"], "应用配置链接");
  const std::string message = run.dialogs[0]["message"];
  EXPECT_NE(message.find("Claude 桌面版"), std::string::npos) << message;
  // The question must show host and port, so the user can see where the configuration would point
  // before agreeing. The key the link carries must not appear in it.
  EXPECT_NE(message.find("127.0.0.1:" + std::to_string(relay.http_port())), std::string::npos) << message;
  EXPECT_EQ(message.find(kKey), std::string::npos);

  // Confirmed: the relay's complete Claude names join the link's model.
  ASSERT_TRUE(run.answers[4]["ok"]) << run.answers[4];
  const Json& status = run.answers[4]["value"];
  EXPECT_TRUE(status["configured"]);
  // The link named claude-sonnet-4-6[1m], and the list holds it without the suffix. It stands
  // between the relay's two Claude names, so the order is part of what is checked.
  EXPECT_EQ(status["models"], Json({"claude-opus-4-1", "claude-sonnet-4-6", "claude-haiku-4-5"}));
  EXPECT_EQ(status["baseUrl"], relay.http());
  EXPECT_TRUE(run.answers[5]["value"].is_null());
  // A link is used up once it is applied: the same command asked again finds nothing and does not
  // configure twice.
  EXPECT_TRUE(run.answers[6]["value"].is_null());
  EXPECT_TRUE(fs::exists(profile));
  const auto requests = relay.requests_for("/v1/models");
  // Both links pointed at this relay, so a single request shows that the declined one never
  // reached it.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(testing::MockRelay::header(requests[0], "x-api-key"), kKey);
}

// The desktop page's model list: an untouched key is the desktop profile's
// own and goes only to the address stored with it there; the key Claude
// Code's settings.json holds is never taken. A refused key asks no relay.
TEST(ClaudeDesktopDriver, AnUntouchedKeyForTheModelListIsTheProfilesOwnForItsAddressOnly) {
  testing::MockRelay relay;
  relay.route("/v1/models", Json{{"body_json", {{"data", {{{"id", "claude-opus-4-1"}}}}}}});
  const std::string stored = "sk-stored-desktop-0123456789";
  const std::string typed = "sk-typed-desktop-0123456789";
  // Each row gives the request and either the listener and key expected at the relay or the
  // message of a refusal. An empty listener selects the second kind, so a row fills in only one of
  // the two groups.
  struct Case {
    const char* name;
    bool profile;  // the profile holds `stored` for relay.https()
    const char* tool;
    std::string api_key;
    std::string base_url;
    std::string listener;  // where the key goes; empty: refused with `error`
    std::string sent;
    std::string error;
  };
  // The first three rows write one address in three ways, and all must match the stored one. The
  // https2 row with an empty key is the telling one: Claude Code does hold a key for that address,
  // yet the command must ask for one.
  const Case cases[] = {
      {"the profile's address", true, "claude", "", relay.https(), "https", stored, ""},
      {"the profile's address with /v1", true, "claude", "", relay.https("/v1"), "https", stored, ""},
      {"the profile's address with /", true, "claude", "", relay.https("/"), "https", stored, ""},
      {"another address", true, "claude", "", relay.https3(), "", "", "请输入此地址对应的密钥。"},
      {"Claude Code's address", true, "claude", "", relay.https2(), "", "", "请输入此地址对应的密钥。"},
      {"no profile", false, "claude", "", relay.https(), "", "", "请输入 API 密钥。"},
      {"a typed key", true, "claude", typed, relay.https2(), "https2", typed, ""},
      {"codex ignores desktop", true, "codex", "", relay.https(), "", "", "未识别到内核版本，请先选择 Codex 版本。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverHome home;
    const fs::path local = home.root / "local";
    if (c.profile) {
      const fs::path profile = local / "Claude-3p/configLibrary" / (std::string(kLibraryEntryId) + ".json");
      fs::create_directories(profile.parent_path());
      testing::write_bytes(profile, Json{{"inferenceGatewayBaseUrl", relay.https()},
                                         {"inferenceGatewayApiKey", stored}}.dump());
    }
    // Claude Code keeps a key of its own for another address.
    fs::create_directories(home.settings.parent_path());
    testing::write_bytes(home.settings, Json{{"env", {{"ANTHROPIC_BASE_URL", relay.https2()},
                                                      {"ANTHROPIC_AUTH_TOKEN", "sk-claude-code-0123456789"}}}}.dump());
    // The relay is shared by all rows and keeps its requests, so each row compares against the
    // count from just before its own run. The home is new for each row, so no profile carries
    // over.
    const std::size_t before = relay.requests().size();
    // LUMIVANE_TEST_CA_FILE must be set in the environment of the test process, since a
    // std::string cannot be built from the null pointer getenv gives otherwise. It is handed on
    // for the relay's https listeners.
    auto run = run_driver(home.root, home.home,
                          {cmd("models", {{"tool", c.tool}, {"apiKey", c.api_key}, {"baseUrl", c.base_url},
                                          {"desktop", true}})},
                          {"LOCALAPPDATA=" + local.string(),
                           "LUMIVANE_TEST_CA_FILE=" + std::string(std::getenv("LUMIVANE_TEST_CA_FILE"))});
    const std::vector<Json> requests = relay.requests();
    if (c.listener.empty()) {
      ASSERT_EQ(run.answers[1]["ok"], false) << run.answers[1];
      EXPECT_EQ(run.answers[1]["error"], c.error);
      // A refusal has to come before any connection: an unchanged count shows that no listener saw
      // a request.
      EXPECT_EQ(requests.size(), before);
    } else {
      ASSERT_EQ(run.answers[1]["ok"], true) << run.answers[1];
      EXPECT_EQ(run.answers[1]["value"], Json({"claude-opus-4-1"}));
      ASSERT_EQ(requests.size(), before + 1);
      EXPECT_EQ(requests.back()["listener"], c.listener);
      // The path is the same for all spellings of the address, so a base that already ends in /v1
      // does not become /v1/v1/models.
      EXPECT_EQ(requests.back()["path"], "/v1/models");
      EXPECT_EQ(testing::MockRelay::header(requests.back(), "x-api-key"), c.sent);
    }
  }
}

TEST(ClaudeDesktopDriver, InstallerPagesOpenInTheDefaultHandler) {
  DriverHome home;
  testing::FakeBrowser browser(home.root / "browser");
  auto run = run_driver(home.root, home.home, {cmd("open_claude_desktop_offline_installer")}, browser.environment());
  ASSERT_TRUE(run.answers[1]["ok"]) << run.answers[1];
  EXPECT_TRUE(run.answers[1]["value"].is_null());
  // The macro must expand to a string literal, because the compiler joins it to the path that
  // follows.
  EXPECT_EQ(browser.wait_for_address(), LUMIVANE_CLAUDE_VENDOR_SITE "/api/desktop/win32/x64/offline/latest/redirect");

  // A second browser with its own folder keeps the address opened by the first command from being
  // taken for this one.
  testing::FakeBrowser second(home.root / "second");
  run = run_driver(home.root, home.home, {cmd("open_claude_desktop_installer")}, second.environment());
  EXPECT_TRUE(run.answers[1]["value"].is_null());
  EXPECT_EQ(second.wait_for_address(), LUMIVANE_CLAUDE_DESKTOP_MIRROR "/latest/win-x64");
}

}  // namespace
}  // namespace lumivane

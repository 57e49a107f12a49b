// inspect, has_official_login and the Claude Code road of configure through
// the headless driver, in a temporary home: the answers' exact shape.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/driver_session.h"
#include "common/temp_dir.h"
#include "store/file_store.h"
#include "support/json.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::cmd;
using testing::read_bytes;
using testing::write_bytes;

// Checks the answers of inspect, has_official_login and configure against files placed in a
// temporary home. Each test writes config files, runs a batch of commands through Home::run, and
// compares the answers or the resulting files with exact text. Every run call starts from what is
// on disk, so files are the only state passed from one batch to the next. That is how a later
// inspect sees what an earlier configure wrote, and how one test can go through several broken
// files in turn.
constexpr const char* kKey = "sk-driver-key-0123456789";

// The backups path is built from the base class's home, which is already initialised at that
// point.
struct Home : testing::DriverHome {
  fs::path backups = home / ".local/share/Lumivane/claude-backups";

  // Sends the commands, each awaited before the next, and gives the answers by id.
  std::map<int, Json> run(const std::vector<Json>& commands) { return run_lines(commands).answers; }
};


// A null mapping leaves the three model slots to `model`. An empty api_key asks for the stored key
// to be kept, which works only for the address it was stored with.
Json configure_claude(std::string base_url, std::string api_key, std::string model, Json mapping = nullptr) {
  return cmd("configure", {{"tool", "claude"},
                           {"mapping", std::move(mapping)},
                           {"connection", {{"baseUrl", base_url}, {"apiKey", api_key}, {"model", model}}},
                           {"keepOfficialLogin", false}});
}

TEST(InspectCommand, MissingFilesAndArgumentForms) {
  Home home;
  auto answers = home.run({cmd("inspect"), cmd("inspect", {{"tool", "claude"}}), cmd("inspect", {{"tool", nullptr}}),
                           cmd("inspect", {{"tool", "Codex"}}), cmd("has_official_login", {{"tool", "claude"}})});
  // A missing file has a revision too, the fingerprint of no contents, and inspect reports it
  // without an error.
  const std::string missing = fingerprint_contents(std::nullopt);
  // Both sides are compared as dumped text, so the order of the keys is part of the check, which a
  // comparison of Json values might not cover.
  EXPECT_EQ(answers[1].dump(),
            Json({{"id", 1},
                  {"ok", true},
                  {"value",
                   {{"file", home.codex_config.string()},
                    {"revision", missing},
                    {"baseUrl", nullptr},
                    {"model", nullptr},
                    {"serviceTier", nullptr},
                    {"hasKey", false},
                    {"modelChannel", "api"},
                    {"supportsWebsockets", true},
                    {"keepOfficialLogin", false},
                    {"platform", "linux"},
                    {"hasOfficialCredentials", false},
                    {"apiKey", ""},
                    {"testMode", false}}}})
                .dump());
  EXPECT_EQ(answers[2]["value"].dump(),
            Json({{"file", home.settings.string()},
                  {"revision", missing},
                  {"baseUrl", nullptr},
                  {"apiKey", ""},
                  {"hasKey", false},
                  {"model", nullptr},
                  {"mapping", {{"opus", nullptr}, {"sonnet", nullptr}, {"haiku", nullptr}}},
                  {"keepOfficialLogin", false},
                  {"modelChannel", "api"},
                  {"platform", "linux"},
                  {"testMode", false}})
                .dump());
  // A null tool means the same as no tool: the Codex summary.
  EXPECT_EQ(answers[3]["value"], answers[1]["value"]);
  EXPECT_EQ(answers[4]["ok"], false);
  // rfind with position 0 tests for a prefix. The rest of the message, after the colon, is left
  // open.
  EXPECT_EQ(answers[4]["error"].get<std::string>().rfind("invalid args `tool` for command `inspect`: ", 0), 0u)
      << answers[4];
  EXPECT_EQ(answers[5].dump(), R"({"id":5,"ok":true,"value":false})");
}

TEST(InspectCommand, StoredCodexConnectionEmptyAndBrokenFiles) {
  Home home;
  fs::create_directories(home.codex_config.parent_path());
  // Stored without /v1 here, the address is reported with it below.
  write_bytes(home.codex_config, std::string("model = \"gpt-5\"\nservice_tier = \"fast\"\n[model_providers.custom]\n") +
                                     "base_url = \"https://relay.example\"\nexperimental_bearer_token = \"" + kKey +
                                     "\"\nrequires_openai_auth = true\n");
  write_bytes(home.home / ".codex/auth.json",
              R"({"auth_mode":"chatgpt","tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})");
  fs::create_directories(home.settings.parent_path());
  // An empty settings.json is an error, since empty text is not JSON, while a missing one gives
  // the empty summary of the test above.
  write_bytes(home.settings, "");
  auto answers = home.run({cmd("inspect"), cmd("has_official_login"), cmd("inspect", {{"tool", "claude"}})});
  const Json& codex = answers[1]["value"];
  EXPECT_EQ(codex["baseUrl"], "https://relay.example/v1");
  EXPECT_EQ(codex["model"], "gpt-5");
  EXPECT_EQ(codex["serviceTier"], "fast");
  EXPECT_EQ(codex["hasKey"], true);
  EXPECT_EQ(codex["keepOfficialLogin"], true);
  EXPECT_EQ(codex["hasOfficialCredentials"], true);
  EXPECT_EQ(codex["apiKey"], kKey);
  EXPECT_EQ(answers[2]["value"], true);
  EXPECT_EQ(answers[3]["error"], "配置不是有效的 JSON，未修改任何配置。");

  // Empty text is valid TOML, so the Codex side answers with no key and the fingerprint of "". The
  // settings file now parses, but its env is an array, which is refused with a message different
  // from the one for invalid JSON.
  write_bytes(home.codex_config, "");
  write_bytes(home.settings, "{\"env\":[]}");
  answers = home.run({cmd("inspect"), cmd("inspect", {{"tool", "claude"}})});
  EXPECT_EQ(answers[1]["value"]["revision"], fingerprint_contents(""));
  EXPECT_EQ(answers[1]["value"]["hasKey"], false);
  EXPECT_EQ(answers[2]["error"], "settings.json 和 env 必须是 JSON 对象。");

  write_bytes(home.codex_config, "[broken");
  answers = home.run({cmd("inspect")});
  EXPECT_EQ(answers[1]["error"], "配置不是有效的 TOML，未修改任何配置。");
}

TEST(ConfigureCommand, ClaudeCodeEndToEnd) {
  Home home;
  fs::create_directories(home.settings.parent_path());
  // Holds settings that configure does not manage and a non-ASCII value, to show that they survive
  // the rewrite.
  const std::string original = R"json({"permissions":{"allow":["Bash(ls)"]},"env":{"KEEP":"是"},"hooks":{}})json";
  write_bytes(home.settings, original);
  // configure runs as a task: each step that needs the one before gets a run of its own.
  auto answers = home.run({configure_claude("https://relay.example/v1", kKey, "m-1", {{"opus", "o-1"}})});
  ASSERT_EQ(answers[1]["ok"], true) << answers[1];
  const Json& first = answers[1]["value"];
  // Exactly two members, file and backupId; an extra one would fail here.
  EXPECT_EQ(first.size(), 2u);
  EXPECT_EQ(first["file"], home.settings.string());
  const std::string first_id = first["backupId"].get<std::string>();
  // The backup holds the original bytes, not a reformatted copy.
  EXPECT_EQ(read_bytes(home.backups / first_id / "settings.json"), original);

  const Json summary = home.run({cmd("inspect", {{"tool", "claude"}})})[1]["value"];
  // For Claude Code the /v1 at the end of the given address is dropped, the reverse of what the
  // Codex summary does.
  EXPECT_EQ(summary["baseUrl"], "https://relay.example");
  EXPECT_EQ(summary["apiKey"], kKey);
  EXPECT_EQ(summary["model"], "m-1");
  // Only opus was given, so sonnet and haiku fall back to the model m-1.
  EXPECT_EQ(summary["mapping"].dump(), R"({"opus":"o-1","sonnet":"m-1","haiku":"m-1"})");

  answers = home.run({configure_claude("https://relay.example/", "", "m-2", Json::array({nullptr, "s-2", "h-2"})),
                      configure_claude("https://other.example", "", "m-3"),
                      configure_claude("https://relay.example", kKey, "m-4", {{"fable", "x"}}),
                      cmd("configure", {{"connection", {{"baseUrl", "https://relay.example"},
                                                        {"apiKey", kKey}, {"model", "m"}}},
                                        {"keepOfficialLogin", false}})});
  ASSERT_EQ(answers[1]["ok"], true) << answers[1];
  EXPECT_EQ(answers[2]["error"], "请输入此地址对应的密钥。");
  EXPECT_EQ(answers[3]["error"].get<std::string>().rfind("invalid args `mapping` for command `configure`: ", 0), 0u);
  // The Codex road needs a runtime version; none is on PATH here.
  EXPECT_EQ(answers[4]["error"], "未识别到内核版本，请先选择 Codex 版本。");

  // Existing keys keep their places and the new ones follow KEEP inside env. The key is the one
  // from the first run, and m-3 and m-4 appear nowhere, so the failed calls changed nothing.
  EXPECT_EQ(read_bytes(home.settings),
            "{\n  \"permissions\": {\n    \"allow\": [\n      \"Bash(ls)\"\n    ]\n  },\n"
            "  \"env\": {\n    \"KEEP\": \"是\",\n"
            "    \"ANTHROPIC_BASE_URL\": \"https://relay.example\",\n"
            "    \"ANTHROPIC_AUTH_TOKEN\": \"sk-driver-key-0123456789\",\n"
            "    \"ANTHROPIC_MODEL\": \"m-2\",\n"
            "    \"ANTHROPIC_DEFAULT_OPUS_MODEL\": \"m-2\",\n"
            "    \"ANTHROPIC_DEFAULT_SONNET_MODEL\": \"s-2\",\n"
            "    \"ANTHROPIC_DEFAULT_HAIKU_MODEL\": \"h-2\"\n  },\n"
            "  \"hooks\": {}\n}\n");
  int backups = 0;
  for (const auto& entry : fs::directory_iterator(home.backups)) backups += entry.is_directory() ? 1 : 0;
  // One backup for each of the two successful writes; the three refused calls left none.
  EXPECT_EQ(backups, 2);
}

}  // namespace
}  // namespace lumivane

// `check` and `update_template` end to end: the headless driver (real set-up
// and dispatcher) in a temporary home, fake runtimes on PATH, the loopback
// relay as the template service, and the real Codex CLI when it installs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/codex_cli_peer.h"
#include "common/temp_dir.h"
#include "mock_relay/mock_relay.h"
#include "support/json.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

const char* kDriver = LUMIVANE_BINARY_DIR "/tools/lumivane-dispatch/lumivane-dispatch";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CheckCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = dir_.path() / "home";
    fs::create_directories(home_);
    fs::create_directories(dir_.path() / "bin");
    // This is the driver's whole environment, and tests edit it by position: entry 1 is PATH, and
    // the service URL is last until something is appended. Keep that order when adding entries.
    env_ = {"HOME=" + home_.string(), "PATH=" + (dir_.path() / "bin").string() + ":/usr/bin:/bin",
            // Nothing listens here: the template service is unreachable.
            "LUMIVANE_TEST_TEMPLATE_SERVICE_URL=https://127.0.0.1:9/config/v1/resolve"};
  }

  // Puts an executable shell script in the bin folder that leads PATH; it prints `output` whatever
  // its arguments. The text sits inside single quotes in the script, so it must not contain one
  // itself.
  void program(const std::string& name, const std::string& output) {
    fs::path p = dir_.path() / "bin" / name;
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before anything can try to run it.
    std::ofstream(p) << "#!/bin/sh\nprintf '%s\\n' '" << output << "'\n";
    ::chmod(p.c_str(), 0755);
  }

  // One driver process; its commands may run side by side, so one run only
  // holds commands that do not depend on each other. Answers by id.
  std::vector<Json> run(const std::vector<std::string>& commands) {
    std::string input;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      // Each command is the tail of a JSON object: it starts with the quoted command name and must
      // bring the outer closing brace. As the first entry, `"check","args":{"force":false}}`
      // becomes `{"id":0,"cmd":"check","args":{"force":false}}`.
      input += R"({"id":)" + std::to_string(i) + R"(,"cmd":)" + commands[i] + "\n";
    }
    return run_input(input, commands.size());
  }

  // Feeds `input` to the driver as a file on stdin, waits for it to exit, then reads its stdout
  // file. Each call starts a new process, so only what the driver keeps under home_ carries over
  // from one call to the next.
  std::vector<Json> run_input(const std::string& input, std::size_t count) {
    const auto in_path = dir_.path() / "in.jsonl";
    const auto out_path = dir_.path() / "out.jsonl";
    std::ofstream(in_path, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(kDriver), nullptr};
    std::vector<char*> envp;
    // The pointers lead into the strings of env_, which must stay unchanged until posix_spawn has
    // returned. Nothing from the test's own environment is added.
    for (auto& entry : env_) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // An id that gets no answer stays a null value, so a later check on its "ok" fails as an
    // expectation.
    std::vector<Json> answers(count);
    if (posix_spawn(&pid, kDriver, &actions, nullptr, argv.data(), envp.data()) != 0) {
      ADD_FAILURE() << "cannot start " << kDriver;
      posix_spawn_file_actions_destroy(&actions);
      return answers;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The output is read only after the exit, when all of it has been written.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::istringstream out(read_file(out_path));
    for (std::string line; std::getline(out, line);) {
      Json j = Json::parse(line);
      // Answers may come in any order, so they are placed by id. Lines without an unsigned id
      // below `count` are skipped, and the type is tested before the number is taken.
      if (j.contains("id") && j["id"].is_number_unsigned() && j["id"].get<std::size_t>() < count) {
        answers[j["id"].get<std::size_t>()] = j;
      }
    }
    return answers;
  }

  // One folder per test, as the framework builds a new fixture for each; the home, the fake
  // programs and the driver's input and output all go with it.
  testing::TempDir dir_;
  fs::path home_;
  std::vector<std::string> env_;
};

TEST_F(CheckCommand, CodexAutoPinsTheDetectedToolAndWorksOffline) {
  program("codex", "codex-cli 0.160.0");
  auto answers = run({R"("check","args":{"force":false}})"});
  ASSERT_EQ(answers[0]["ok"], true) << answers[0].dump();
  const Json& v = answers[0]["value"];
  EXPECT_EQ(v["template"]["id"], "codex-native-catalog");
  // With the service unreachable there is nothing newer to offer, so the latest template is the
  // pinned one.
  EXPECT_EQ(v["latestTemplate"], v["template"]);
  EXPECT_EQ(v["templateUpdateAvailable"], false);
  EXPECT_EQ(v["offline"], true);
  EXPECT_EQ(v["needsSelection"], false);
  // Comparing the dumped text also fixes the key order and shows that no further fields are
  // present.
  EXPECT_EQ(v["installations"].dump(), R"([{"id":"cli","kind":"cli","runtimeVersion":"0.160.0"}])");
  EXPECT_EQ(v["selection"].dump(), R"({"mode":"installed","id":"cli"})");
  EXPECT_EQ(v["modelClientVersion"], "0.160.0");
  // Keys in the documented order.
  std::vector<std::string> keys;
  for (const auto& [key, unused] : v.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"template", "latestTemplate", "templateUpdateAvailable", "offline",
                                            "needsSelection", "installations", "selection", "modelClientVersion"}));
  // The pinned answer is kept in the cache file.
  EXPECT_TRUE(fs::exists(home_ / ".local/share/Lumivane/cache/templates-v2.json"));
}

TEST_F(CheckCommand, ManualAndInstalledSelectionsAndTheirRefusals) {
  // This test puts no fake codex on PATH: a version typed by hand is enough to choose a template.
  // 0.155.9 gets codex-default, whereas 0.160.0 in the test above gets codex-native-catalog.
  auto answers = run({R"("check","args":{"selection":{"mode":"manual","kind":"cli","runtimeVersion":"0.155.9"},"force":true}})"});
  ASSERT_EQ(answers[0]["ok"], true) << answers[0].dump();
  EXPECT_EQ(answers[0]["value"]["template"]["id"], "codex-default");
  EXPECT_EQ(answers[0]["value"]["installations"], Json::array());
  EXPECT_EQ(answers[0]["value"]["modelClientVersion"], "0.155.9");

  // The same "cli" id that the detected tool carries is refused when no such installation was
  // found. The full dump shows that a refusal has an error and no value.
  answers = run({R"("check","args":{"selection":{"mode":"installed","id":"cli"},"force":true}})"});
  EXPECT_EQ(answers[0].dump(), R"({"id":0,"ok":false,"error":"请选择有效的已安装版本。"})");
  answers = run({R"("check","args":{"selection":{"mode":"manual","kind":"cli","runtimeVersion":"0.1","appVersion":null},"force":true}})"});
  EXPECT_EQ(answers[0]["error"], "请输入有效的 Codex CLI 版本。");
  // A kind spelled "Desktop" gets the message about core and app versions, even though its
  // runtimeVersion is well formed.
  answers = run({R"("check","args":{"selection":{"mode":"manual","kind":"Desktop","runtimeVersion":"0.160.0"},"force":true}})"});
  EXPECT_EQ(answers[0]["error"], "请输入有效的内核版本及应用版本。");
}

TEST_F(CheckCommand, UpdateTemplateNeedsTheServiceAndClaudeUsesItsOwnMapping) {
  program("codex", "codex-cli 0.160.0");
  // The two commands do not depend on each other, so they can share a run. Without a tool, the
  // first one goes to the template service and fails there; the second is turned down with a
  // message of its own.
  auto answers = run({R"("update_template","args":{}})", R"("update_template","args":{"tool":"claude"}})"});
  EXPECT_EQ(answers[0]["error"], "无法获取最新模板，请稍后重试。");
  EXPECT_EQ(answers[1]["error"], "Claude Code 使用内置映射。");
}

TEST_F(CheckCommand, ClaudeCodeAnswerCarriesTheDetectedVersion) {
  program("claude", "2.0.31 (Claude Code)");
  auto answers = run({R"("check","args":{"tool":"claude","force":false}})",
                      R"("check","args":{"tool":"claude","selection":{"mode":"nope"},"force":false}})"});
  ASSERT_EQ(answers[0]["ok"], true) << answers[0].dump();
  // The version is cut out of "2.0.31 (Claude Code)" for the installation entry, while
  // modelClientVersion is the plain word "claude". The template is built in, so latestTemplate is
  // null and the answer is not marked offline.
  EXPECT_EQ(answers[0]["value"].dump(),
            R"({"installations":[{"id":"claude-cli","kind":"claude","runtimeVersion":"2.0.31"}],)"
            R"("selection":{"mode":"auto"},"template":{"id":"claude-builtin","version":"1.0.0","digest":"claude-v1"},)"
            R"("latestTemplate":null,"templateUpdateAvailable":false,"offline":false,"needsSelection":false,)"
            R"("modelClientVersion":"claude"})");
  // The unknown selection mode fails its own command only; the other one in the same run still
  // succeeds.
  EXPECT_EQ(answers[1]["ok"], false);
}

TEST_F(CheckCommand, ServiceTemplateIsOfferedAdoptedAndRemembered) {
  testing::MockRelay relay;
  program("codex", "codex-cli 0.160.0");
  // Used twice: the relay echoes it in its response, and the end of the test compares its dumped
  // text with the first body the driver posted, so key order matters here.
  Json request = Json::parse(R"({"clientVersion":"0.2.4","targets":[{"kind":"cli","runtimeVersion":"0.160.0"}]})");
  // The range >=0.150.0 covers the fake tool's 0.160.0, so this template applies to it.
  Json newer = Json::parse(R"({"id":"relay-cli","version":"3.0.0","targets":[{"kind":"cli","runtimeRange":">=0.150.0"}],
    "set":{"model_provider":"custom","model":"$model","model_reasoning_effort":"xhigh","model_providers":{"custom":{
    "base_url":"$base_url","experimental_bearer_token":"$api_key","http_headers":{"x-openai-actor-authorization":"$base_url"},
    "stream_idle_timeout_ms":300000}}},"remove":[],"default":false})");
  Json route = Json::object();
  route["status"] = 200;
  route["body_json"] = Json{{"schemaVersion", 1}, {"release", 9}, {"request", request}, {"template", newer}};
  relay.route("/config/v1/resolve", route);
  // Replace the last entry before appending: after the push_back below, back() would be the CA
  // file. That entry has to be passed on by hand because the driver sees nothing but env_.
  env_.back() = "LUMIVANE_TEST_TEMPLATE_SERVICE_URL=" + relay.https("/config/v1/resolve");
  env_.push_back(std::string("LUMIVANE_TEST_CA_FILE=") + std::getenv("LUMIVANE_TEST_CA_FILE"));

  auto answers = run({R"("check","args":{"force":true}})"});
  ASSERT_EQ(answers[0]["ok"], true) << answers[0].dump();
  EXPECT_EQ(answers[0]["value"]["offline"], false);
  // A check only offers the newer template; the pinned one stays in use until update_template is
  // called.
  EXPECT_EQ(answers[0]["value"]["template"]["id"], "codex-native-catalog");
  EXPECT_EQ(answers[0]["value"]["latestTemplate"]["id"], "relay-cli");
  EXPECT_EQ(answers[0]["value"]["templateUpdateAvailable"], true);

  answers = run({R"("update_template","args":{"tool":"codex"}})"});
  ASSERT_EQ(answers[0]["ok"], true) << answers[0].dump();
  EXPECT_EQ(answers[0]["value"]["template"]["id"], "relay-cli");
  EXPECT_EQ(answers[0]["value"]["templateUpdateAvailable"], false);

  // A new process, with the service gone: the adopted template stays.
  relay.route("/config/v1/resolve", Json{{"status", 500}, {"body", "down"}});
  answers = run({R"("check","args":{"force":false}})"});
  ASSERT_EQ(answers[0]["ok"], true) << answers[0].dump();
  // An answer with status 500 counts as offline, just like a refused connection.
  EXPECT_EQ(answers[0]["value"]["offline"], true);
  EXPECT_EQ(answers[0]["value"]["template"]["id"], "relay-cli");
  EXPECT_EQ(answers[0]["value"]["template"]["version"], "3.0.0");
  // The relay has recorded the requests of the earlier runs too; the first one belongs to the
  // forced check.
  auto posts = relay.requests_for("/config/v1/resolve");
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts[0]["body"], request.dump());
}

TEST_F(CheckCommand, RealCodexCliVersionIsReported) {
  const auto version = testing::ensure_codex_cli_peer();
  if (!version) GTEST_SKIP() << "the Codex CLI (@openai/codex) could not be installed from the npm registry";
  // Replacing the whole PATH entry also drops the fixture's bin folder, so the codex found is the
  // one from the peer's prefix.
  env_[1] = "PATH=" + (testing::codex_cli_peer_prefix() / "bin").string() + ":/usr/local/bin:/usr/bin:/bin";
  auto answers = run({R"("check","args":{"force":true}})"});
  ASSERT_EQ(answers[0]["ok"], true) << answers[0].dump();
  EXPECT_EQ(answers[0]["value"]["installations"].dump(),
            R"([{"id":"cli","kind":"cli","runtimeVersion":")" + *version + R"("}])");
  EXPECT_EQ(answers[0]["value"]["modelClientVersion"], *version);
}

}  // namespace
}  // namespace lumivane

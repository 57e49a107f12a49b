// The official sign-in with a fake `codex` on PATH that succeeds, fails or
// waits, and is cancelled: the answer, the slot, and no child left behind;
// the status against the real Codex CLI from npm.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "common/temp_dir.h"
#include "config/codex_cli_peer.h"
#include "core/commands/commands.h"
#include "core/fake_host.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_bytes;
using testing::write_bytes;

class SignIn : public ::testing::Test {
 protected:
  SignIn() {
    fs::create_directories(root / "bin");
    fs::create_directories(root / "home/.codex");
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((root / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    ::setenv("HOME", (root / "home").c_str(), 1);
    CodexState codex{root / "data", config(), config(), {}};
    state = std::make_unique<AppState>(std::move(codex), ClaudeState{}, root / "claude-desktop", CodexRuntimeState{},
                                       host, host);
  }
  ~SignIn() override { ::setenv("PATH", saved_path_.c_str(), 1); }

  fs::path config() const { return root / "home/.codex/config.toml"; }

  // A fake Codex CLI: `--version` (after `version_delay` seconds), `login
  // --help`, and `login`, which does what the file "mode" says.
  void fake_codex(const std::string& version_delay = "0") {
    const fs::path program = root / "bin/codex";
    std::ofstream(program) << "#!/bin/sh\n"
                              "d='" << root.string() << "'\n"
                              "if [ \"$1\" = --version ]; then echo $$ > \"$d/probe.pid\"; sleep " << version_delay
                           << "; echo 'codex-cli 0.177.0'; exit 0; fi\n"
                              "if [ \"$1\" = login ] && [ \"$2\" = --help ]; then echo 'Manage login'; "
                              "echo '  status  Show login status'; exit 0; fi\n"
                              "if [ \"$1\" = login ]; then\n"
                              "  printf '%s' \"$CODEX_HOME\" > \"$d/codex_home\"\n"
                              "  case $(cat \"$d/mode\") in\n"
                              "    succeed) echo 'Successfully logged in'; exit 0;;\n"
                              "    fail) echo 'Login failed' >&2; exit 1;;\n"
                              "    wait) sleep 600 & echo $! > \"$d/grandchild.pid\"; echo $$ > \"$d/child.pid\"; wait;;\n"
                              // A browser-like helper that keeps the tool's
                              // streams for an hour after the tool is done.
                              "    helper) sleep 3600 & echo $! > \"$d/helper.pid\";\n"
                              "      s=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo \"$s\" > \"$d/streams\"; exit 0;;\n"
                              "    loud) head -c 300000 /dev/zero >&2; head -c 300000 /dev/zero; exit 0;;\n"
                              "  esac\n"
                              "fi\n"
                              "exit 2\n";
    ::chmod(program.c_str(), 0755);
  }
  void mode(const std::string& what) { write_bytes(root / "mode", what); }

  std::future<Result<Json>> start_login() {
    return std::async(std::launch::async, [this] { return commands::login_official(*state); });
  }
  // Waits until the file appears (a started child writes it).
  bool appears(const fs::path& file) {
    for (int i = 0; i < 1000 && !fs::exists(file); ++i) std::this_thread::sleep_for(10ms);
    return fs::exists(file);
  }
  bool slot_empty() { return !**lock_state(state->sign_in_cancel); }
  // Gone, or a zombie waiting for a reaper that is not ours; a killed
  // process may take a moment to go.
  static bool process_gone(const fs::path& pid_file) {
    const std::string pid = read_bytes(pid_file);
    for (int i = 0; i < 300; ++i) {
      std::ifstream stat("/proc/" + pid.substr(0, pid.find('\n')) + "/stat");
      std::string text;
      std::getline(stat, text);
      if (text.empty() || text.find(") Z ") != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Gone or a zombie at this moment.
  static bool process_gone_now(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    return text.empty() || text.find(") Z ") != std::string::npos;
  }

  testing::TempDir dir;
  fs::path root = fs::canonical(dir.path());
  testing::FakeHost host;
  std::unique_ptr<AppState> state;

 private:
  std::string saved_path_;
};

TEST_F(SignIn, SucceedsOrFailsAsTheToolEnds) {
  fake_codex();
  mode("succeed");
  auto answer = commands::login_official(*state);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json(true));
  EXPECT_EQ(read_bytes(root / "codex_home"), (root / "home/.codex").string());
  EXPECT_TRUE(slot_empty());

  mode("fail");
  answer = commands::login_official(*state);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Codex 登录未完成。请重试，或在官方桌面版登录后返回 Lumivane。");
  EXPECT_TRUE(slot_empty());
}

// The answer comes from the tool's exit: a helper it leaves running with
// the tool's streams neither delays the answer nor is killed by it, and any
// amount of output is fine (it goes nowhere).
TEST_F(SignIn, TheToolsExitAnswersWhateverItLeavesRunningOrWrites) {
  fake_codex();
  mode("helper");
  auto login = start_login();
  // Far below the helper's hour: an answer that waited for the streams the
  // helper holds would not come in time.
  const bool answered = login.wait_for(120s) == std::future_status::ready;
  const pid_t helper = std::stoi("0" + read_bytes(root / "helper.pid"));
  const bool helper_running = helper > 0 && !process_gone_now(helper);
  if (helper > 0) ::kill(helper, SIGKILL);
  ASSERT_TRUE(answered);
  auto answer = login.get();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json(true));
  EXPECT_TRUE(helper_running) << "the helper still ran when the answer came";
  EXPECT_EQ(read_bytes(root / "streams"), "/dev/null\n/dev/null\n/dev/null\n");
  EXPECT_TRUE(slot_empty());

  mode("loud");
  answer = commands::login_official(*state);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json(true));
  EXPECT_TRUE(slot_empty());
}

TEST_F(SignIn, ACancelKillsTheToolAndItsChildAndAnswersFalse) {
  fake_codex();
  mode("wait");
  auto login = start_login();
  ASSERT_TRUE(appears(root / "child.pid") && appears(root / "grandchild.pid"));
  // A second sign-in meanwhile is refused and leaves the first running.
  auto second = commands::login_official(*state);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Codex 登录正在进行。");
  EXPECT_EQ(::kill(std::stoi(read_bytes(root / "child.pid")), 0), 0) << "the first sign-in still runs";

  EXPECT_EQ(*commands::cancel_official_login(*state), Json(nullptr));
  ASSERT_EQ(login.wait_for(20s), std::future_status::ready);
  auto answer = login.get();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json(false));
  EXPECT_TRUE(process_gone(root / "child.pid"));
  EXPECT_TRUE(process_gone(root / "grandchild.pid"));
  EXPECT_TRUE(slot_empty());
  // A cancel with nothing running changes nothing.
  EXPECT_EQ(*commands::cancel_official_login(*state), Json(nullptr));
}

TEST_F(SignIn, AFileEditedDuringTheSignInReplacesTheOutcome) {
  fake_codex();
  mode("wait");
  auto login = start_login();
  ASSERT_TRUE(appears(root / "child.pid"));
  write_bytes(config(), "model = \"edited\"\n");
  commands::cancel_official_login(*state);
  auto answer = login.get();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "配置文件已发生变化，请重新操作。");
}

TEST_F(SignIn, ACancelDuringDetectionActsAtOnce) {
  fake_codex("30");
  mode("succeed");
  const auto started = std::chrono::steady_clock::now();
  auto login = start_login();
  ASSERT_TRUE(appears(root / "probe.pid"));
  commands::cancel_official_login(*state);
  auto answer = login.get();
  // The version probe alone would take its 4 s limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json(false));
  EXPECT_TRUE(process_gone(root / "probe.pid"));
  EXPECT_FALSE(fs::exists(root / "codex_home")) << "the sign-in never started";
  EXPECT_TRUE(slot_empty());
}

TEST_F(SignIn, WithoutACodexThatCanSignIn) {
  auto answer = commands::login_official(*state);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "找不到支持登录的 Codex。请在官方桌面版登录后返回 Lumivane。");
  EXPECT_TRUE(slot_empty());
  auto status = commands::official_login_status(*state);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, (Json{{"status", "missing"}, {"canLogin", false}}));
}

// The real Codex CLI answers the status probe; its word wins over auth.json.
TEST_F(SignIn, StatusFromTheRealCodexCli) {
  if (!testing::ensure_codex_cli_peer()) {
    GTEST_SKIP() << "the Codex CLI (@openai/codex) could not be installed from the npm registry";
  }
  ::setenv("PATH", ((testing::codex_cli_peer_prefix() / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
  auto status = commands::official_login_status(*state);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, (Json{{"status", "missing"}, {"canLogin", true}}));

  // The file alone would say "missing" (no tokens); the CLI says signed in,
  // for config.toml and for a selected profile file alike.
  write_bytes(root / "home/.codex/auth.json", R"({"auth_mode":"chatgpt"})");
  write_bytes(root / "home/.codex/work.config.toml", "model = \"o3\"\n");
  for (const fs::path& selected : {config(), root / "home/.codex/work.config.toml"}) {
    lock_state(state->codex).value()->selected_config_path = selected;
    status = commands::official_login_status(*state);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(*status, (Json{{"status", "chatgpt"}, {"canLogin", true}})) << selected;
  }
}

}  // namespace
}  // namespace lumivane

// The headless driver end to end: the real set-up and dispatcher behind JSON
// lines, in a temporary home.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "support/json.h"

namespace lumivane {
namespace {

// Runs the built dispatcher binary as a child process and checks what it prints and how it exits.
// Each test makes a scratch directory with a home inside it, hands JSON lines and an environment
// to run_driver, and gets back the exit code, the parsed output lines and the error text. The run
// is a single batch: the whole input is on disk before the child starts, and output is read only
// after it has exited. Answers are then looked up by id, so the checks do not depend on the order
// of the lines.
const char* kDriver = LUMIVANE_BINARY_DIR "/tools/lumivane-dispatch/lumivane-dispatch";

// exit_code stays -1 when the child could not be started, a value no normal exit gives.
struct DriverRun {
  int exit_code = -1;
  std::vector<Json> lines;
  std::string error_output;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the driver with `input` on its standard input and only the given
// environment.
DriverRun run_driver(const testing::TempDir& dir, const std::string& input, std::vector<std::string> env,
                     std::vector<std::string> links = {}) {
  // Files stand in for pipes on all three streams, so the child cannot block on a full pipe while
  // the parent sits in waitpid.
  const auto in_path = dir.path() / "in.jsonl";
  const auto out_path = dir.path() / "out.jsonl";
  const auto err_path = dir.path() / "err.txt";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the child opens it.
  std::ofstream(in_path, std::ios::binary) << input;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // argv and envp hold pointers into kDriver, links and env, so those strings must stay alive and
  // unchanged until posix_spawn returns. Both arrays must end in a null pointer.
  std::vector<char*> argv{const_cast<char*>(kDriver)};
  for (auto& link : links) argv.push_back(link.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  DriverRun run;
  pid_t pid = -1;
  if (posix_spawn(&pid, kDriver, &actions, nullptr, argv.data(), envp.data()) != 0) {
    ADD_FAILURE() << "cannot start " << kDriver;
    posix_spawn_file_actions_destroy(&actions);
    return run;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal is reported the way shells do it: SIGABRT, which is 6 on Linux,
  // gives 134, so a crash never looks like exit code 0.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::istringstream out(read_file(out_path));
  // Every output line must be JSON by itself; stray text on standard output makes the parse throw
  // and fails the test.
  for (std::string line; std::getline(out, line);) run.lines.push_back(Json::parse(line));
  run.error_output = read_file(err_path);
  return run;
}

// The pointer refers into run.lines, so it is valid only while `run` lives unchanged; null means
// no line had that id. A string id such as "three" never equals an int and needs its own search.
const Json* answer_for(const DriverRun& run, int id) {
  for (const Json& line : run.lines) {
    if (line.contains("id") && line["id"] == id) return &line;
  }
  return nullptr;
}

TEST(Driver, AnswersEveryCommandByIdAndExitsZeroAtEndOfInput) {
  testing::TempDir dir;
  const auto home = dir.path() / "home";
  std::filesystem::create_directory(home);
  // The batch mixes good calls, a blank line, a wrongly capitalised command, a string id, missing
  // and unknown arguments, control lines without an id, and one line that is not JSON. None of
  // them may stop the calls that follow.
  const std::string input =
      R"({"id":1,"cmd":"inspect","args":{"tool":"codex"}})" "\n"
      "\n"
      R"({"id":2,"cmd":"Inspect"})" "\n"
      R"({"id":"three","cmd":"check","args":{"tool":"codex"}})" "\n"
      R"({"dialogAnswers":[true,false,null]})" "\n"
      R"({"chooseFile":"/tmp/x.toml"})" "\n"
      R"({"deepLink":"lumivane://configure/codex?preset=lumivane-v1"})" "\n"
      R"({"id":4,"cmd":"cancel_official_login"})" "\n"
      R"({"id":5,"cmd":"configure","args":{"connection":{"baseUrl":"u","apiKey":"k","model":"m","name":"n"}}})" "\n"
      "not json\n";
  DriverRun run = run_driver(dir, input, {"HOME=" + home.string(), "PATH=/usr/bin:/bin"});
  ASSERT_EQ(run.exit_code, 0) << run.error_output;

  const Json* inspect = answer_for(run, 1);
  ASSERT_NE(inspect, nullptr);
  EXPECT_EQ((*inspect)["ok"], true) << inspect->dump();

  const Json* unknown = answer_for(run, 2);
  ASSERT_NE(unknown, nullptr);
  // Comparing the dumped text fixes the order of the keys as well as their values.
  EXPECT_EQ(unknown->dump(), R"({"id":2,"ok":false,"error":"Command Inspect not found"})");

  const Json* check = nullptr;
  for (const Json& line : run.lines) {
    if (line.contains("id") && line["id"] == "three") check = &line;
  }
  ASSERT_NE(check, nullptr);
  EXPECT_EQ((*check)["error"], "invalid args `force` for command `check`: command check missing required key force");

  const Json* cancel = answer_for(run, 4);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->dump(), R"({"id":4,"ok":true,"value":null})");

  const Json* configure = answer_for(run, 5);
  ASSERT_NE(configure, nullptr);
  EXPECT_EQ((*configure)["error"],
            "invalid args `connection` for command `configure`: unknown field `name`, expected one of `baseUrl`, "
            "`apiKey`, `model`");

  // Only "not json" may be reported. A count of 2 or more would mean that the blank line or one of
  // the control lines was rejected too.
  int bad_lines = 0;
  for (const Json& line : run.lines) bad_lines += line.contains("driverError") ? 1 : 0;
  EXPECT_EQ(bad_lines, 1);

  // The real set-up ran in the temporary home.
  EXPECT_TRUE(std::filesystem::is_directory(home / ".local/share/Lumivane/backups"));
  EXPECT_TRUE(std::filesystem::is_directory(home / ".local/share/Lumivane/claude-backups"));
}

TEST(Driver, ASetUpFailureExitsNonZeroWithItsMessageAndWritesNothing) {
  testing::TempDir dir;
  const auto home = dir.path() / "home";
  std::filesystem::create_directory(home);
  DriverRun run = run_driver(dir, R"({"id":1,"cmd":"inspect"})" "\n",
                             {"HOME=" + home.string(), "CODEX_HOME=relative/codex"});
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.error_output.find("CODEX_HOME 必须使用绝对路径。"), std::string::npos) << run.error_output;
  EXPECT_TRUE(run.lines.empty());
  // The home was created empty, so this shows that the relative CODEX_HOME is refused before
  // set-up creates any folder.
  EXPECT_TRUE(std::filesystem::is_empty(home));
}

TEST(Driver, EmptyInputIsAWindowClosedAtOnce) {
  testing::TempDir dir;
  const auto home = dir.path() / "home";
  std::filesystem::create_directory(home);
  DriverRun run = run_driver(dir, "", {"HOME=" + home.string()});
  EXPECT_EQ(run.exit_code, 0) << run.error_output;
  EXPECT_TRUE(run.lines.empty());
}

}  // namespace
}  // namespace lumivane
